// Helpers shared by the Windows backend's files.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>

#include <cstdint>
#include <string>

namespace nvx::platform::win32 {

// Text of a code page (CP_ACP, CP_UTF8) to UTF-16 and back.
std::wstring CodePageToWide(const std::string& text, UINT code_page);
std::string WideToCodePage(const std::wstring& wide, UINT code_page);
// UTF-8 (our literals) to UTF-16 for the W functions.
std::wstring Utf8ToWide(const std::string& text);

// The full path of the host's executable; empty when it cannot be had.
std::wstring HostExecutablePath();

enum class Woken { kHandle, kMessage, kTimeOut };

// Waits until `handle` is signalled (when given), a window message arrives for
// the calling thread, or timeout_ms passes.
Woken WaitHandleOrMessage(HANDLE handle, uint32_t timeout_ms);

// The module this library was linked into, for its window classes.
HINSTANCE ThisModule();

// Closes a kernel handle on every way out.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    const HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void Reset(HANDLE h = nullptr) {
    if (valid()) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// One Winsock session: WSAStartup on creation, WSACleanup with the object.
class WsaSession {
 public:
  WsaSession() {
    WSADATA data;
    ok_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WsaSession() {
    if (ok_) ::WSACleanup();
  }
  WsaSession(const WsaSession&) = delete;
  WsaSession& operator=(const WsaSession&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// A function of a library loaded at run time, cast through the one pointer type
// that converts to every other without a warning.
template <typename Fn>
Fn LibraryFunction(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace nvx::platform::win32
