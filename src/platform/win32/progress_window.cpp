// The progress window "frmmywait": a borderless topmost box centred on the
// screen, a panel with a raised inner bevel, the system's find-computer
// animation at its left and the progress text beside it.
#include "platform/backend.h"
#include "platform/win32/win32.h"

// After windows.h, which it needs.
#include <commctrl.h>

namespace nvx::platform::backend {
namespace {

constexpr wchar_t kFormClass[] = L"Tfrmmywait";
constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr int kClientWidth = 309;
constexpr int kClientHeight = 53;
constexpr int kBevel = 1;  // the panel's inner bevel; its children sit inside it
constexpr int kAnimateWidth = 16;
constexpr int kAnimateHeight = 51;
constexpr int kLabelLeft = 50;
constexpr int kLabelTop = 20;
constexpr int kWidthAllowance = 60;  // beyond the animation and the text
constexpr int kFontHeight = -12;
constexpr WORD kFindComputerClip = 152;  // in shell32
constexpr int kStopFrame = 8;

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = ::BeginPaint(hwnd, &ps);
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
      ::DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills it all
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    default:
      return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

class Win32ProgressWindow final : public ProgressWindow {
 public:
  Win32ProgressWindow() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_ANIMATE_CLASS};
    ::InitCommonControlsEx(&controls);
    RegisterClasses();
    font_ = ::CreateFontW(kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L"宋体");
    shell32_ = ::LoadLibraryW(L"shell32.dll");
    Create();
  }

  ~Win32ProgressWindow() override {
    if (form_ != nullptr) ::DestroyWindow(form_);
    if (font_ != nullptr) ::DeleteObject(font_);
    if (shell32_ != nullptr) ::FreeLibrary(shell32_);
    // The classes go with the window, so that an unloaded library leaves none
    // behind that points into it.
    ::UnregisterClassW(kFormClass, win32::ThisModule());
    ::UnregisterClassW(kPanelClass, win32::ThisModule());
  }

  void Show(const std::string& text) override {
    if (form_ == nullptr && !Create()) return;
    const std::wstring wide = win32::Utf8ToWide(text);
    ::SetWindowTextW(label_, wide.c_str());

    // The label fits its text; the window follows the label.
    const SIZE extent = TextExtent(wide);
    ::SetWindowPos(label_, nullptr, kLabelLeft, kLabelTop, extent.cx, extent.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    const int width = kAnimateWidth + extent.cx + kWidthAllowance;
    ::SetWindowPos(panel_, nullptr, 0, 0, width, kClientHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (::GetSystemMetrics(SM_CYSCREEN) - kClientHeight) / 2;
    ::SetWindowPos(form_, HWND_TOPMOST, left, top, width, kClientHeight,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The call does not return to the host's message loop: paint now.
    ::RedrawWindow(form_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

  void Hide() override {
    if (form_ != nullptr) ::ShowWindow(form_, SW_HIDE);
  }

 private:
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (msg == WM_NCDESTROY) {
      // Closed from outside: the next Show makes a new one.
      auto* self = reinterpret_cast<Win32ProgressWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self != nullptr) self->form_ = self->panel_ = self->label_ = nullptr;
    }
    return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  }

  static void RegisterClasses() {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = win32::ThisModule();
    form.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    form.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kFormClass;
    ::RegisterClassExW(&form);  // already there from a window not yet gone: fine

    WNDCLASSEXW panel = form;
    panel.lpfnWndProc = PanelProc;
    panel.hbrBackground = nullptr;
    panel.lpszClassName = kPanelClass;
    ::RegisterClassExW(&panel);
  }

  bool Create() {
    const HINSTANCE module = win32::ThisModule();
    form_ = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kFormClass, L"frmmywait",
                              WS_POPUP | WS_CLIPCHILDREN, 0, 0, kClientWidth, kClientHeight,
                              nullptr, nullptr, module, this);
    if (form_ == nullptr) return false;
    panel_ = ::CreateWindowExW(0, kPanelClass, L"Panel1", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               0, 0, kClientWidth, kClientHeight, form_, nullptr, module, nullptr);
    label_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                               kLabelLeft, kLabelTop, 0, 0, panel_, nullptr, module, nullptr);
    if (label_ != nullptr && font_ != nullptr) {
      ::SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    // ACS_CENTER keeps the clip at its own size inside the 16 x 51 strip.
    const HWND animate = ::CreateWindowExW(
        0, ANIMATE_CLASSW, L"Animate1", WS_CHILD | WS_VISIBLE | ACS_CENTER | ACS_TRANSPARENT,
        kBevel, kBevel, kAnimateWidth, kAnimateHeight, panel_, nullptr, module, nullptr);
    // Without the clip (or the control) the window is shown all the same.
    if (animate != nullptr && shell32_ != nullptr &&
        ::SendMessageW(animate, ACM_OPENW, reinterpret_cast<WPARAM>(shell32_),
                       reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(kFindComputerClip)))) {
      ::SendMessageW(animate, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, kStopFrame - 1));
    }
    return panel_ != nullptr && label_ != nullptr;
  }

  SIZE TextExtent(const std::wstring& text) const {
    SIZE size{0, 0};
    const HDC dc = ::GetDC(label_);
    if (dc == nullptr) return size;
    const HGDIOBJ old = font_ != nullptr ? ::SelectObject(dc, font_) : nullptr;
    RECT rc{0, 0, 0, 0};
    ::DrawTextW(dc, text.empty() ? L" " : text.c_str(),
                text.empty() ? 1 : static_cast<int>(text.size()), &rc,
                DT_CALCRECT | DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX);
    if (old != nullptr) ::SelectObject(dc, old);
    ::ReleaseDC(label_, dc);
    size.cx = text.empty() ? 0 : rc.right - rc.left;
    size.cy = rc.bottom - rc.top;
    return size;
  }

  HFONT font_ = nullptr;
  HMODULE shell32_ = nullptr;
  HWND form_ = nullptr;
  HWND panel_ = nullptr;
  HWND label_ = nullptr;
};

}  // namespace

std::unique_ptr<ProgressWindow> CreateProgressWindow() {
  return std::make_unique<Win32ProgressWindow>();
}

}  // namespace nvx::platform::backend
