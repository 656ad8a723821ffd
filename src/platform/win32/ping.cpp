// The reachability probe: one ICMP echo through icmp.dll, loaded for the echo
// and unloaded after it. The echo is sent with an event, and the wait for it
// dispatches the thread's window messages as the reply wait does, so that a
// scale that answers no echo does not freeze the host's windows.
#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/address_text.h"
#include "platform/backend.h"
#include "platform/win32/win32.h"

namespace nvx::platform::backend {
namespace {

using win32::UniqueHandle;

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE);
using IcmpSendEcho2Fn = DWORD(WINAPI*)(HANDLE, HANDLE, FARPROC, PVOID, ULONG, LPVOID, WORD, LPVOID,
                                       LPVOID, DWORD, DWORD);
using IcmpParseRepliesFn = DWORD(WINAPI*)(LPVOID, DWORD);

// One echo reply record (28 bytes) and room for 40 bytes of echoed data.
constexpr DWORD kReplySize = 68;
using ReplyBuffer = std::array<unsigned char, kReplySize>;
// The stack ends the echo at its time-out; this much later the wait gives up.
constexpr uint32_t kEchoGraceMs = 2000;

struct LibraryRelease {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

// An echo that the stack had not ended by the wait's end may still write into
// its buffer: the buffer and the library stay for the rest of the process.
struct UnfinishedEcho {
  UniqueLibrary library;
  std::unique_ptr<ReplyBuffer> reply;
};
std::vector<UnfinishedEcho>& UnfinishedEchoes() {
  static std::vector<UnfinishedEcho> echoes;
  return echoes;
}

// Waits for the event while dispatching the thread's window messages; false
// when it was not set within timeout_ms.
bool AwaitEvent(HANDLE event, uint32_t timeout_ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    DispatchMessages();
    if (::WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return true;
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeout_ms) return false;
    win32::WaitHandleOrMessage(event, timeout_ms - elapsed);
  }
}

}  // namespace

bool Ping(const std::string& ip, uint32_t timeout_ms) {
  UniqueLibrary icmp(::LoadLibraryA("icmp.dll"));
  if (!icmp) return false;
  const auto create = win32::LibraryFunction<IcmpCreateFileFn>(icmp.get(), "IcmpCreateFile");
  const auto close = win32::LibraryFunction<IcmpCloseHandleFn>(icmp.get(), "IcmpCloseHandle");
  const auto send = win32::LibraryFunction<IcmpSendEcho2Fn>(icmp.get(), "IcmpSendEcho2");
  const auto parse = win32::LibraryFunction<IcmpParseRepliesFn>(icmp.get(), "IcmpParseReplies");
  if (create == nullptr || close == nullptr || send == nullptr || parse == nullptr) return false;

  const HANDLE echo = create();
  if (echo == INVALID_HANDLE_VALUE || echo == nullptr) return false;
  struct EchoRelease {
    IcmpCloseHandleFn close;
    HANDLE echo;
    ~EchoRelease() { close(echo); }
  } release{close, echo};

  // Not an address: no echo can reach it, and none goes to the broadcast address.
  const std::optional<uint32_t> scale = ScaleAddress(ip);
  if (!scale) return false;
  const ULONG address = ::htonl(*scale);

  const UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.valid()) return false;
  char request[] = "Hello,World";
  auto reply = std::make_unique<ReplyBuffer>();
  const DWORD sent = send(echo, done.get(), nullptr, nullptr, address, request, sizeof request - 1,
                          nullptr, reply->data(), kReplySize, timeout_ms);
  if (sent != 0) return true;  // answered at once, the replies already counted
  if (::GetLastError() != ERROR_IO_PENDING) return false;
  if (!AwaitEvent(done.get(), timeout_ms + kEchoGraceMs)) {
    UnfinishedEchoes().push_back({std::move(icmp), std::move(reply)});
    return false;
  }
  return parse(reply->data(), kReplySize) > 0;
}

}  // namespace nvx::platform::backend
