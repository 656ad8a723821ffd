// ui-probe: calls one export of Norvatelix.dll with ShowMsg 1 the way a host
// does, while a second thread plays the user: it finds each message box, reads
// its text, notes whether the progress window is up at that moment, and
// presses OK. A hook on the calling thread notes what the progress window
// shows each time the library has laid it out and painted it.
//
//   ui-probe [--shot-marker PATH --shot-done PATH] [--post-host-message] DLL EXPORT ARG...
//
// EXPORT and its arguments, in the order of its parameters (tools/export_list.h;
// nvx-host --help lists them). Numbers as nvx-host reads them (decimal, 0x for hex). A Separator
// may also be one character that is not a digit (`,` passes 44). In FileName, %XX stands for the
// byte 0xXX, so that a name in the ANSI code page (e.g. code page 936) reaches the library as the
// host would pass it; Wine's command line carries only ASCII unchanged. Prints UTF-8 lines, one per
// observation (the runner compares them):
//   progress text=T client=WxH width-rule=yes|no centred=yes|no topmost=yes|no animate=WxH
//     (each time the visible window shows something new)
//   message text=T progress=visible|hidden|none
//   result N
//   fpu 0xNNNN
//   host-message handled-during-call=yes|no|not-posted   (with --post-host-message)
//   after progress=none|present
// With --shot-marker, the first time the progress window shows, the probe
// creates the marker file and waits (up to 30 s) for the done file, so that a
// screenshot can be taken of the screen while the window is up.
// With --post-host-message, the first time the progress window is up with no
// message box, the probe posts a message to a window of the calling thread: a
// library that keeps the host responsive dispatches it before the call returns.
// With UI_PROBE_POST_AFTER_MS=N in the environment it posts that message N ms
// after the call began instead (no message box up then either), for calls that
// show no progress window.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export_list.h"

namespace {

using nvx::exports::Export;
using nvx::exports::Kind;
using nvx::exports::Parameter;

constexpr wchar_t kProgressClass[] = L"Tfrmmywait";
constexpr int kAnimateWidth = 16;
constexpr int kWidthAllowance = 60;
constexpr DWORD kShotWaitMs = 30000;

std::string ToUtf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring WindowText(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// What the visible progress window of the process holds now, as one line;
// empty when there is none or it is hidden.
std::string DescribeProgress() {
  const HWND form = FindWindowW(kProgressClass, nullptr);
  if (form == nullptr || !IsWindowVisible(form)) return {};
  const HWND panel = FindWindowExW(form, nullptr, L"TPanel", nullptr);
  const HWND label = panel != nullptr ? FindWindowExW(panel, nullptr, L"STATIC", nullptr) : nullptr;
  const HWND animate =
      panel != nullptr ? FindWindowExW(panel, nullptr, L"SysAnimate32", nullptr) : nullptr;

  RECT client{};
  GetClientRect(form, &client);
  RECT outer{};
  GetWindowRect(form, &outer);
  RECT label_rect{};
  if (label != nullptr) GetWindowRect(label, &label_rect);
  RECT animate_rect{};
  if (animate != nullptr) GetWindowRect(animate, &animate_rect);

  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int label_width = label_rect.right - label_rect.left;
  const bool rule = label != nullptr && width == kAnimateWidth + label_width + kWidthAllowance;
  const int screen_w = GetSystemMetrics(SM_CXSCREEN);
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  const bool centred = outer.left == (screen_w - width) / 2 && outer.top == (screen_h - height) / 2;
  const bool topmost = (GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;

  char line[1024];
  std::snprintf(
      line, sizeof line,
      "progress text=%s client=%ldx%ld width-rule=%s centred=%s topmost=%s animate=%ldx%ld",
      label != nullptr ? ToUtf8(WindowText(label)).c_str() : "?", client.right - client.left,
      client.bottom - client.top, YesNo(rule), YesNo(centred), YesNo(topmost),
      animate_rect.right - animate_rect.left, animate_rect.bottom - animate_rect.top);
  return line;
}

const char* ProgressState() {
  const HWND form = FindWindowW(kProgressClass, nullptr);
  if (form == nullptr) return "none";
  return IsWindowVisible(form) ? "visible" : "hidden";
}

bool IsProgressForm(HWND hwnd) {
  wchar_t cls[64] = {};
  return hwnd != nullptr && GetClassNameW(hwnd, cls, 64) > 0 &&
         std::wcscmp(cls, kProgressClass) == 0;
}

BOOL CALLBACK MatchMessageBox(HWND hwnd, LPARAM param) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The message box of the calling thread, when one is up.
HWND FindMessageBox(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, MatchMessageBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The host's own window on the calling thread, and whether the library let it
// handle a message while the call ran.
std::atomic<bool> in_call{false};
std::atomic<int> host_message{0};  // 0 not posted, 1 posted, 2 handled in the call, 3 after

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_APP) {
    host_message.store(in_call.load() ? 2 : 3);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND CreateHostWindow() {
  WNDCLASSW cls{};
  cls.lpfnWndProc = HostProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"NvxProbeHost";
  RegisterClassW(&cls);
  return CreateWindowExW(0, L"NvxProbeHost", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         cls.hInstance, nullptr);
}

bool FileThere(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A critical section held for a scope. The probe is built with the win32
// thread model, as the library is, whose C++ runtime has no std::mutex.
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  class Hold {
   public:
    explicit Hold(CriticalSection& c) : c_(c) { EnterCriticalSection(&c_.section_); }
    ~Hold() { LeaveCriticalSection(&c_.section_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CriticalSection& c_;
  };

 private:
  CRITICAL_SECTION section_;
};

// The observations of both threads, in the order they were made.
class Journal {
 public:
  void Add(const std::string& line) {
    CriticalSection::Hold hold(section_);
    lines_.push_back(line);
  }
  // A progress line only when the window shows something new.
  void AddProgress(const std::string& line) {
    CriticalSection::Hold hold(section_);
    if (line.empty() || line == last_progress_) return;
    last_progress_ = line;
    lines_.push_back(line);
  }
  std::vector<std::string> Lines() {
    CriticalSection::Hold hold(section_);
    return lines_;
  }

 private:
  CriticalSection section_;
  std::string last_progress_;
  std::vector<std::string> lines_;
};

Journal journal;

// Runs on the calling thread after each window procedure returns. The library
// sets the text, sizes the label, the panel and then the window, shows it and
// paints it; the window's own move and any painting inside it come after the
// last of those steps, so what the window shows then is what the user sees.
// The label's and the panel's moves come before the window follows them.
LRESULT CALLBACK AfterWindowProc(int code, WPARAM wparam, LPARAM lparam) {
  static thread_local bool inside = false;
  if (code == HC_ACTION && !inside) {
    const auto* msg = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    const bool paint = msg->message == WM_PAINT && IsProgressForm(GetAncestor(msg->hwnd, GA_ROOT));
    const bool moved = msg->message == WM_WINDOWPOSCHANGED && IsProgressForm(msg->hwnd);
    if (paint || moved) {
      inside = true;
      journal.AddProgress(DescribeProgress());
      inside = false;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

class Observer {
 public:
  // post_after_ms < 0: the host's message goes out when the progress window is up.
  Observer(DWORD thread, std::string marker, std::string done, HWND host, long post_after_ms)
      : thread_(thread),
        marker_(std::move(marker)),
        done_(std::move(done)),
        host_(host),
        post_after_ms_(post_after_ms),
        start_(GetTickCount()) {}

  void Run() {
    while (!stop_.load()) {
      Sample();
      if (const HWND box = FindMessageBox(thread_)) Answer(box);
      Sleep(5);
    }
  }
  void Stop() { stop_.store(true); }

 private:
  void Sample() {
    const HWND form = FindWindowW(kProgressClass, nullptr);
    const bool progress_up = form != nullptr && IsWindowVisible(form);
    const bool due = post_after_ms_ < 0
                         ? progress_up
                         : GetTickCount() - start_ >= static_cast<DWORD>(post_after_ms_);
    if (host_ != nullptr && due && host_message.load() == 0 && FindMessageBox(thread_) == nullptr) {
      host_message.store(1);
      PostMessageW(host_, WM_APP, 0, 0);
    }
    if (!progress_up) return;
    if (!marker_.empty() && !shot_taken_) {
      shot_taken_ = true;
      if (FILE* f = std::fopen(marker_.c_str(), "w")) std::fclose(f);
      for (DWORD waited = 0; waited < kShotWaitMs && !FileThere(done_); waited += 50) Sleep(50);
    }
  }

  void Answer(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    journal.Add(std::string("message text=") + ToUtf8(text) + " progress=" + ProgressState());
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 2000 && IsWindow(box); ++i) Sleep(5);
  }

  DWORD thread_;
  std::string marker_;
  std::string done_;
  HWND host_;
  long post_after_ms_;
  DWORD start_;
  bool shot_taken_ = false;
  std::atomic<bool> stop_{false};
};

DWORD WINAPI RunObserver(LPVOID observer) {
  static_cast<Observer*>(observer)->Run();
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a FileName argument: %XX is the byte 0xXX.
bool ParseFileName(const char* text, std::string& out) {
  out.clear();
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    const int high = HexDigit(p[1]);
    const int low = high < 0 ? -1 : HexDigit(p[2]);
    if (low < 0) return false;
    out.push_back(static_cast<char>(high << 4 | low));
    p += 2;
  }
  return true;
}

// The arguments of one call, converted for the export's parameters.
class Call {
 public:
  explicit Call(const Export& e) : export_(e), texts_(e.parameters.size()) {}

  bool Parse(char** args) {
    arguments_.assign(export_.parameters.size(), {});
    for (std::size_t k = 0; k < export_.parameters.size(); ++k) {
      const Parameter& p = export_.parameters[k];
      bool ok = true;
      if (p.kind == Kind::kText && std::strcmp(p.name, "FileName") == 0) {
        ok = ParseFileName(args[k], texts_[k]);
      } else if (p.kind == Kind::kText) {
        texts_[k] = args[k];
      } else {
        ok = nvx::exports::ParseNumberArgument(p, args[k], arguments_[k].number);
      }
      if (!ok) return false;
      if (p.kind == Kind::kText) arguments_[k].text = texts_[k].c_str();
    }
    return true;
  }

  int32_t Run(FARPROC fn) const {
    return nvx::exports::Call(export_.shape, reinterpret_cast<nvx::exports::AnyFunction>(fn),
                              arguments_.data());
  }

 private:
  const Export& export_;
  std::vector<std::string> texts_;
  std::vector<nvx::exports::Argument> arguments_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: ui-probe [--shot-marker PATH --shot-done PATH] [--post-host-message] DLL "
               "EXPORT ARG...\n");
  for (const Export& e : nvx::exports::kExports) {
    std::fprintf(stderr, "  %s: %d arguments\n", e.name, static_cast<int>(e.parameters.size()));
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string marker;
  std::string done;
  bool post_host_message = false;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--shot-marker") == 0 && i + 1 < argc) {
      marker = argv[++i];
    } else if (std::strcmp(argv[i], "--shot-done") == 0 && i + 1 < argc) {
      done = argv[++i];
    } else if (std::strcmp(argv[i], "--post-host-message") == 0) {
      post_host_message = true;
    } else {
      return Usage();
    }
  }
  if (argc - i < 2 || marker.empty() != done.empty()) return Usage();
  const char* dll = argv[i];
  const char* name = argv[i + 1];
  const Export* chosen = nvx::exports::FindExport(name);
  if (chosen == nullptr || argc - i - 2 != static_cast<int>(chosen->parameters.size())) {
    return Usage();
  }
  Call call(*chosen);
  if (!call.Parse(argv + i + 2)) return Usage();

  const HMODULE library = LoadLibraryA(dll);
  if (library == nullptr) {
    std::fprintf(stderr, "ui-probe: cannot load %s (error %lu)\n", dll, GetLastError());
    return 2;
  }
  const FARPROC fn = GetProcAddress(library, name);
  if (fn == nullptr) {
    std::fprintf(stderr, "ui-probe: no export %s\n", name);
    return 2;
  }

  const HWND host = post_host_message ? CreateHostWindow() : nullptr;
  const HHOOK hook =
      SetWindowsHookExW(WH_CALLWNDPROCRET, AfterWindowProc, nullptr, GetCurrentThreadId());
  if (hook == nullptr) {
    std::fprintf(stderr, "ui-probe: no window procedure hook (error %lu)\n", GetLastError());
    return 2;
  }
  const char* post_after = std::getenv("UI_PROBE_POST_AFTER_MS");
  Observer observer(GetCurrentThreadId(), marker, done, host,
                    post_after != nullptr ? std::strtol(post_after, nullptr, 10) : -1);
  const HANDLE watcher = CreateThread(nullptr, 0, RunObserver, &observer, 0, nullptr);
  if (watcher == nullptr) {
    std::fprintf(stderr, "ui-probe: no observer thread (error %lu)\n", GetLastError());
    return 2;
  }
  in_call.store(true);
  const int32_t result = call.Run(fn);
  in_call.store(false);
  uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  observer.Stop();
  WaitForSingleObject(watcher, INFINITE);
  CloseHandle(watcher);
  UnhookWindowsHookEx(hook);

  for (const std::string& line : journal.Lines()) std::printf("%s\n", line.c_str());
  if (host != nullptr) {
    // Anything still queued is handled now, after the call.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    static const char* const kStates[] = {"not-posted", "no", "yes", "no"};
    std::printf("host-message handled-during-call=%s\n", kStates[host_message.load()]);
    DestroyWindow(host);
  }
  std::printf("result %d\n", static_cast<int>(result));
  std::printf("fpu 0x%04x\n", static_cast<unsigned>(word));
  std::printf("after progress=%s\n", FindWindowW(kProgressClass, nullptr) ? "present" : "none");
  std::fflush(stdout);
  FreeLibrary(library);
  return 0;
}
