// The library's only view of the operating system. Each backend (posix/, win32/)
// implements the functions declared in backend.h; this header is what the rest
// of the library calls, and it routes through the test seam (seam.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace nvx::platform {

// Moves bytes to and from one scale; nothing more. The destructor closes it.
class Transport {
 public:
  virtual ~Transport() = default;
  Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Writes every byte. False when the link failed (reset, write error, time-out).
  virtual bool Send(const std::string& bytes) = 0;
  // Appends what has arrived to `out` without waiting, in one read of the
  // link where it can. False when the link failed or the peer closed it.
  virtual bool Receive(std::string& out) = 0;
  // Blocks until bytes can be read, the link fails, or timeout_ms passes. On
  // Windows it also returns when a window message arrives for the thread.
  // True when Receive has something to report: bytes, or the link's end.
  virtual bool WaitReadable(uint32_t timeout_ms) = 0;
  // Drops every byte that has arrived but not been read.
  virtual void DiscardPending() = 0;
};

enum class TcpOpenError {
  kNone,
  kRaised,     // the connection could not be made
  kNotActive,  // connect returned but the socket is not connected
};

struct TcpOpenResult {
  std::unique_ptr<Transport> link;
  TcpOpenError error = TcpOpenError::kNone;
};

constexpr uint16_t kScalePort = 1688;
constexpr uint32_t kConnectTimeoutMs = 3000;
constexpr uint32_t kEchoTimeoutMs = 1000;

// Blocking connect to a dotted IPv4 address on `port`, bounded in time.
TcpOpenResult ConnectTcp(const std::string& ip, uint16_t port);

// Opens "COM<n>" at 19200 baud, 8N1, no flow control, raw. Null when it does not open.
std::unique_ptr<Transport> OpenSerial(const std::string& name);

// One ICMP echo of "Hello,World" with a 1000 ms time-out. True when a reply came.
bool Ping(const std::string& ip);

// Milliseconds since some fixed start, wrapping at 2^32.
uint32_t TickCount();

// Dispatches every window message pending for the calling thread; never waits.
void DispatchMessages();

// A modal box with one OK button. `text` is UTF-8.
void ShowMessage(const std::string& text);

// The progress window: created hidden, shown by Show, gone with the object.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  ProgressWindow() = default;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Sets the text (UTF-8), resizes to fit, shows and repaints at once.
  virtual void Show(const std::string& text) = 0;
  virtual void Hide() = 0;
};
std::unique_ptr<ProgressWindow> CreateProgressWindow();

// The host executable's folder, ending with the path separator.
std::string ExecutableFolder();

// True when `path` names an existing file (a folder does not count).
bool FileExists(const std::string& path);

// Cuts an existing file back to `size` bytes. False when it cannot.
bool TruncateFile(const std::string& path, uint64_t size);

// What a path names, links followed: nothing at all, a regular file, or
// anything else (a folder, a device, a FIFO, a link that leads nowhere, a path
// that cannot be examined).
enum class PathKind { kMissing, kRegularFile, kOther };
struct PathInfo {
  PathKind kind = PathKind::kMissing;
  uint64_t size = 0;  // of a regular file
};
PathInfo InspectPath(const std::string& path);

// Appends `bytes` to the file at `path`, created when missing, opened in a way
// that never waits (a FIFO fails at once). False when what was opened is not a
// regular file, or opening, writing or closing fails.
bool AppendToFile(const std::string& path, const std::string& bytes);

// The host's text (the ANSI code page on Windows, bytes as they are elsewhere) as UTF-8.
std::string HostTextToUtf8(const std::string& text);

// The local wall-clock time.
std::tm LocalTime();

// The x87 control word. On hosts without an x87 unit both are no-ops and the
// reader returns the value last written.
void SetFpuControlWord(uint16_t word);
uint16_t GetFpuControlWord();

}  // namespace nvx::platform
