// The reachability probe: one ICMP echo through icmp.dll, loaded for the echo
// and unloaded after it.
#include <array>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/address_text.h"
#include "platform/backend.h"
#include "platform/win32/win32.h"

namespace nvx::platform::backend {
namespace {

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE);
using IcmpSendEchoFn = DWORD(WINAPI*)(HANDLE, ULONG, LPVOID, WORD, LPVOID, LPVOID, DWORD, DWORD);

// One echo reply record (28 bytes) and room for 40 bytes of echoed data.
constexpr DWORD kReplySize = 68;

struct LibraryRelease {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

}  // namespace

bool Ping(const std::string& ip, uint32_t timeout_ms) {
  UniqueLibrary icmp(::LoadLibraryA("icmp.dll"));
  if (!icmp) return false;
  const auto create = win32::LibraryFunction<IcmpCreateFileFn>(icmp.get(), "IcmpCreateFile");
  const auto close = win32::LibraryFunction<IcmpCloseHandleFn>(icmp.get(), "IcmpCloseHandle");
  const auto send = win32::LibraryFunction<IcmpSendEchoFn>(icmp.get(), "IcmpSendEcho");
  if (create == nullptr || close == nullptr || send == nullptr) return false;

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

  char request[] = "Hello,World";
  std::array<unsigned char, kReplySize> reply{};
  const DWORD replies = send(echo, address, request, sizeof request - 1, nullptr, reply.data(),
                             kReplySize, timeout_ms);
  return replies > 0;
}

}  // namespace nvx::platform::backend
