// ui-probe: calls one export of Norvatelix.dll with ShowMsg 1 the way a host
// does, while a second thread plays the user: it finds each message box, reads
// its text, notes what the progress window looks like at that moment, and
// presses OK. It also samples the progress window while the call runs.
//
//   ui-probe [--shot-marker PATH --shot-done PATH] [--post-host-message] DLL EXPORT ARG...
//
// EXPORT takes Reserved ScaleNo IP PortNo ShowMsg QueryVersion (Downclearrecord).
// Prints UTF-8 lines, one per observation (the runner compares them):
//   progress text=T client=WxH width-rule=yes|no centred=yes|no topmost=yes|no animate=WxH
//     (each time the window shows something new, seen while it is up or, when
//     it was hidden before a message box, at that box)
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
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Command6Fn = int32_t(__stdcall*)(int32_t, int32_t, const char*, int32_t, int32_t, int32_t);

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

// What the progress window of the process holds now, as one line; empty when
// there is none (or, with `visible_only`, when it is hidden).
std::string DescribeProgress(bool visible_only) {
  const HWND form = FindWindowW(kProgressClass, nullptr);
  if (form == nullptr || (visible_only && !IsWindowVisible(form))) return {};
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

class Observer {
 public:
  Observer(DWORD thread, std::string marker, std::string done, HWND host)
      : thread_(thread), marker_(std::move(marker)), done_(std::move(done)), host_(host) {}

  void Run() {
    while (!stop_.load()) {
      Sample();
      if (const HWND box = FindMessageBox(thread_)) Answer(box);
      Sleep(5);
    }
  }
  void Stop() { stop_.store(true); }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }

  // A progress line only when the window changed since the last one.
  void AddProgress(const std::string& line) {
    if (line.empty() || line == last_progress_) return;
    last_progress_ = line;
    Add(line);
  }

  void Sample() {
    const std::string progress = DescribeProgress(true);
    if (progress.empty()) return;
    AddProgress(progress);
    if (host_ != nullptr && host_message.load() == 0 && FindMessageBox(thread_) == nullptr) {
      host_message.store(1);
      PostMessageW(host_, WM_APP, 0, 0);
    }
    if (!marker_.empty() && !shot_taken_) {
      shot_taken_ = true;
      if (FILE* f = std::fopen(marker_.c_str(), "w")) std::fclose(f);
      for (DWORD waited = 0; waited < kShotWaitMs && !FileThere(done_); waited += 50) Sleep(50);
    }
  }

  void Answer(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    // A window hidden before this box still shows what it held.
    AddProgress(DescribeProgress(false));
    Add(std::string("message text=") + ToUtf8(text) + " progress=" + ProgressState());
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 2000 && IsWindow(box); ++i) Sleep(5);
  }

  DWORD thread_;
  std::string marker_;
  std::string done_;
  HWND host_;
  bool shot_taken_ = false;
  std::string last_progress_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

bool ParseInt(const char* text, int32_t& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 0);
  if (end == text || *end != '\0') return false;
  out = static_cast<int32_t>(value);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: ui-probe [--shot-marker PATH --shot-done PATH] [--post-host-message] DLL "
               "EXPORT Reserved ScaleNo IP PortNo ShowMsg QueryVersion\n");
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
  if (argc - i != 8 || marker.empty() != done.empty()) return Usage();
  const char* dll = argv[i];
  const char* name = argv[i + 1];
  int32_t n[6] = {};
  for (int k : {0, 1, 3, 4, 5}) {
    if (!ParseInt(argv[i + 2 + k], n[k])) return Usage();
  }
  const char* ip = argv[i + 4];

  const HMODULE library = LoadLibraryA(dll);
  if (library == nullptr) {
    std::fprintf(stderr, "ui-probe: cannot load %s (error %lu)\n", dll, GetLastError());
    return 2;
  }
  const auto fn =
      reinterpret_cast<Command6Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
  if (fn == nullptr) {
    std::fprintf(stderr, "ui-probe: no export %s\n", name);
    return 2;
  }

  const HWND host = post_host_message ? CreateHostWindow() : nullptr;
  Observer observer(GetCurrentThreadId(), marker, done, host);
  std::thread watcher([&observer] { observer.Run(); });
  in_call.store(true);
  const int32_t result = fn(n[0], n[1], ip, n[3], n[4], n[5]);
  in_call.store(false);
  uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  observer.Stop();
  watcher.join();

  for (const std::string& line : observer.Lines()) std::printf("%s\n", line.c_str());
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
