// The serial link on Windows: "\\.\COM<n>" at 19200 baud, 8N1, no flow
// control, DTR and RTS down, reads that return at once.
#include <algorithm>

#include "platform/backend.h"
#include "platform/win32/win32.h"

namespace nvx::platform::backend {
namespace {

using win32::UniqueHandle;

constexpr std::size_t kMaxReceive = 64 * 1024;
constexpr DWORD kQueueSize = 1024;
// A write may take up to this long per byte, plus the fixed allowance.
constexpr DWORD kWriteMsPerByte = 100;
constexpr DWORD kWriteFixedMs = 1000;
// A port handle opened without overlapped I/O has no readiness event: the wait
// looks at the input queue between short waits for window messages.
constexpr uint32_t kQueuePollMs = 5;

class SerialLink final : public Transport {
 public:
  explicit SerialLink(HANDLE port) : port_(port) {}
  bool valid() const { return port_.valid(); }
  HANDLE handle() const { return port_.get(); }

  // One write under the port's write time-out; a write cut short by it failed.
  bool Send(const std::string& bytes) override {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(bytes.size());
    return ::WriteFile(port_.get(), bytes.data(), size, &written, nullptr) && written == size;
  }

  bool Receive(std::string& out) override {
    char buffer[4096];
    std::size_t taken = 0;
    while (taken < kMaxReceive) {
      DWORD n = 0;
      if (!::ReadFile(port_.get(), buffer, sizeof buffer, &n, nullptr)) return false;
      if (n == 0) return true;
      out.append(buffer, n);
      taken += n;
    }
    return true;
  }

  void WaitReadable(uint32_t timeout_ms) override {
    const DWORD start = ::GetTickCount();
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      if (!::ClearCommError(port_.get(), &errors, &status)) return;  // the next read reports it
      if (status.cbInQue > 0) return;
      const DWORD elapsed = ::GetTickCount() - start;
      if (elapsed >= timeout_ms) return;
      const uint32_t pause = std::min<uint32_t>(kQueuePollMs, timeout_ms - elapsed);
      if (win32::WaitHandleOrMessage(nullptr, pause) == win32::Woken::kMessage) return;
    }
  }

  void DiscardPending() override {
    ::PurgeComm(port_.get(), PURGE_RXCLEAR);
    char buffer[4096];
    for (std::size_t taken = 0; taken < kMaxReceive;) {
      DWORD n = 0;
      if (!::ReadFile(port_.get(), buffer, sizeof buffer, &n, nullptr) || n == 0) return;
      taken += n;
    }
  }

 private:
  UniqueHandle port_;
};

bool ConfigureLine(HANDLE port) {
  if (!::SetupComm(port, kQueueSize, kQueueSize)) return false;

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(port, &dcb)) return false;
  dcb.BaudRate = CBR_19200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(port, &dcb)) return false;

  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // with both totals 0: return at once
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
  timeouts.WriteTotalTimeoutConstant = kWriteFixedMs;
  return ::SetCommTimeouts(port, &timeouts) != 0;
}

}  // namespace

std::unique_ptr<Transport> OpenSerial(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
  // The device namespace reaches every port number, COM10 and above included.
  const std::string path = "\\\\.\\" + name;
  auto link = std::make_unique<SerialLink>(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                         0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!link->valid() || !ConfigureLine(link->handle())) return nullptr;
  return link;
}

}  // namespace nvx::platform::backend
