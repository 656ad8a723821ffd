// The serial link on Windows: "\\.\COM<n>" at 19200 baud, 8N1, no flow
// control, DTR and RTS down. The port is opened for overlapped I/O and reads
// have no time-outs: a read of one byte stays posted while nothing has
// arrived and completes with the first byte that does, so the reply wait
// blocks on that read's event together with the thread's window messages.
// What follows the byte is taken from the driver's queue by its count.
#include <algorithm>
#include <array>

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

// The OVERLAPPED of one I/O, which sets `event` when the I/O ends.
OVERLAPPED WithEvent(HANDLE event) {
  OVERLAPPED io{};
  io.hEvent = event;
  return io;
}

// Whether an overlapped ReadFile or WriteFile began: it ended at once or goes on.
bool Began(BOOL result) { return result || ::GetLastError() == ERROR_IO_PENDING; }

class SerialLink final : public Transport {
 public:
  SerialLink(HANDLE port, HANDLE read_event, HANDLE io_event)
      : port_(port), read_event_(read_event), io_event_(io_event) {}

  // The link lives within one call on the calling thread, which posted the
  // read: CancelIo reaches it, and the read is over before its byte goes.
  ~SerialLink() override {
    if (!reading_) return;
    ::CancelIo(port_.get());
    DWORD n = 0;
    ::GetOverlappedResult(port_.get(), &read_, &n, TRUE);
  }

  bool valid() const { return port_.valid() && read_event_.valid() && io_event_.valid(); }
  HANDLE handle() const { return port_.get(); }

  // One write under the port's write time-out; a write cut short by it failed.
  bool Send(const std::string& bytes) override {
    const DWORD size = static_cast<DWORD>(bytes.size());
    OVERLAPPED write = WithEvent(io_event_.get());
    DWORD written = 0;
    return Began(::WriteFile(port_.get(), bytes.data(), size, nullptr, &write)) &&
           ::GetOverlappedResult(port_.get(), &write, &written, TRUE) && written == size;
  }

  bool Receive(std::string& out) override {
    std::size_t taken = 0;
    while (taken < kMaxReceive) {
      if (reading_) {
        DWORD n = 0;
        if (!::GetOverlappedResult(port_.get(), &read_, &n, FALSE)) {
          // Still posted: nothing has arrived.
          return ::GetLastError() == ERROR_IO_INCOMPLETE;
        }
        reading_ = false;
        out.append(&first_byte_, n);
        taken += n;
      }
      // Only once the posted read is over, so that its byte comes first.
      DWORD errors = 0;
      COMSTAT status{};
      if (!::ClearCommError(port_.get(), &errors, &status)) return false;
      if (status.cbInQue == 0) return PostRead();
      const DWORD count = std::min<DWORD>(status.cbInQue, buffer_.size());
      if (!ReadQueued(count, out)) return false;
      taken += count;
    }
    return true;
  }

  bool WaitReadable(uint32_t timeout_ms) override {
    if (!reading_ && !PostRead()) return true;  // Receive reports it
    return win32::WaitHandleOrMessage(read_event_.get(), timeout_ms) == win32::Woken::kHandle;
  }

  void DiscardPending() override {
    ::PurgeComm(port_.get(), PURGE_RXCLEAR);
    std::string dropped;
    Receive(dropped);  // and the byte that the posted read already holds
  }

 private:
  // Posts the one-byte read; its event is set when it completes, at once or later.
  bool PostRead() {
    read_ = WithEvent(read_event_.get());
    reading_ = Began(::ReadFile(port_.get(), &first_byte_, 1, nullptr, &read_));
    return reading_;
  }

  // Reads `count` bytes that the driver's queue holds: the read ends at once.
  bool ReadQueued(DWORD count, std::string& out) {
    OVERLAPPED read = WithEvent(io_event_.get());
    DWORD n = 0;
    if (!Began(::ReadFile(port_.get(), buffer_.data(), count, nullptr, &read)) ||
        !::GetOverlappedResult(port_.get(), &read, &n, TRUE)) {
      return false;
    }
    out.append(buffer_.data(), n);
    return true;
  }

  UniqueHandle port_;
  UniqueHandle read_event_;  // the posted read's
  UniqueHandle io_event_;    // writes' and reads of the queue
  OVERLAPPED read_{};
  bool reading_ = false;
  char first_byte_ = 0;
  std::array<char, 4096> buffer_{};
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

  COMMTIMEOUTS timeouts{};  // reads without time-outs: each ends when its count is there
  timeouts.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
  timeouts.WriteTotalTimeoutConstant = kWriteFixedMs;
  return ::SetCommTimeouts(port, &timeouts) != 0;
}

HANDLE ManualResetEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

std::unique_ptr<Transport> OpenSerial(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
  // The device namespace reaches every port number, COM10 and above included.
  const std::string path = "\\\\.\\" + name;
  auto link = std::make_unique<SerialLink>(
      ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED, nullptr),
      ManualResetEvent(), ManualResetEvent());
  if (!link->valid() || !ConfigureLine(link->handle())) return nullptr;
  return link;
}

}  // namespace nvx::platform::backend
