// The calling thread's window messages: dispatching them during waits, waiting
// for them together with a handle, and the modal message box.
#include "platform/backend.h"
#include "platform/win32/win32.h"

namespace nvx::platform {
namespace win32 {

Woken WaitHandleOrMessage(HANDLE handle, uint32_t timeout_ms) {
  const DWORD count = handle != nullptr ? 1 : 0;
  // MWMO_INPUTAVAILABLE: also wake for messages that are queued but were
  // already seen, so that none waits behind the time-out.
  const DWORD r = ::MsgWaitForMultipleObjectsEx(count, count != 0 ? &handle : nullptr,
                                                static_cast<DWORD>(timeout_ms), QS_ALLINPUT,
                                                MWMO_INPUTAVAILABLE);
  if (count != 0 && r == WAIT_OBJECT_0) return Woken::kHandle;
  if (r == WAIT_OBJECT_0 + count) return Woken::kMessage;
  return Woken::kTimeOut;
}

}  // namespace win32

namespace backend {

void DispatchMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The host's own loop must still see its quit request.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

namespace {

// The host program's name, as its own message boxes are titled.
std::wstring HostTitle() {
  std::wstring name = win32::HostExecutablePath();
  name = name.substr(name.find_last_of(L"\\/") + 1);
  const std::size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

void ShowMessage(const std::string& text) {
  const std::wstring wide = win32::Utf8ToWide(text);
  const std::wstring title = HostTitle();
  // Modal to the host: its active window, or all its windows on this thread.
  ::MessageBoxW(::GetActiveWindow(), wide.c_str(), title.c_str(), MB_OK | MB_TASKMODAL);
}

}  // namespace backend
}  // namespace nvx::platform
