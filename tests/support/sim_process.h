// The scale simulator as a test fixture: starts tools/scale-sim on a loopback
// address or on one end of a pty pair, reads its frame log and store, and stops
// it again (SIGTERM, then waitpid) when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame_text.h"
#include "scale-sim/codes.h"

namespace nvx::test {

// A fresh folder for one test: /tmp/nvx-test-<pid>-<Suite.Test>-<n>. Removed
// with the object, unless the test has failed (kept for a look).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Open descriptors of this process (/proc/self/fd), each with what it refers
// to ("socket:[123]", "/dev/pts/4"; empty when that cannot be read).
std::vector<std::pair<int, std::string>> OpenDescriptors();
// Their number, for "nothing left open".
int OpenFdCount();
// "3 -> socket:[123]" for each, for failure messages.
std::vector<std::string> OpenFds();

// A file's bytes; empty when it cannot be read.
std::string ReadWhole(const std::string& path);
// The file's lines; each must end with CR LF, or the last one is returned as
// "<no CR LF>" + its text so that a comparison shows it.
std::vector<std::string> ReadLines(const std::string& path);

// Runs a command line; what it wrote to stdout and stderr, and its exit status
// (as pclose gives it) in `status`.
std::string RunCommand(const std::string& command, int* status);

// Sets an environment variable (or unsets it, for a null value) for the life
// of the object, and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// The simulator's store file, parsed.
struct SimStore {
  struct Closing {
    uint32_t index = 0;
    uint32_t received = 0;  // records of the download it closed
    bool ok = false;        // index == received
  };
  struct Command {
    uint32_t accepted = 0;              // frames answered with status 0
    std::map<uint32_t, Bytes> records;  // by record index
    std::vector<Closing> closings;      // in arrival order
    bool has_payload = false;
    Bytes payload;        // last count-0 frame that carried bytes
    std::string decoded;  // what the scale made of it ("2024-05-17 09:30:15", "-2")
  };
  std::map<uint8_t, Command> commands;
  uint32_t uploads = 0;  // records left in the upload store

  // A copy of the command's entry (safe on a temporary store); an empty one when
  // the scale never saw it.
  Command Of(uint8_t cmd) const;
};

// The key of a fault option that names the command: "cmd=0x2C".
inline std::string CmdKey(uint8_t command) {
  char text[16];
  std::snprintf(text, sizeof text, "cmd=0x%02X", command);
  return text;
}

class SimProcess {
 public:
  // The simulator listening on `address` (127.x.y.z), port 1688 unless args give
  // --port. `args` are further scale-sim options (--kind d, --fault ..., ...).
  // Throws std::runtime_error when it does not come up.
  static SimProcess Tcp(const std::string& address, const std::vector<std::string>& args = {});
  // A pty pair made with socat: NORVATELIX_COM<com_number> points at the library's
  // end, the simulator talks on the other. The variable is restored afterwards.
  static SimProcess Serial(int com_number, const std::vector<std::string>& args = {});

  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Received frames, one hex string of logical bytes each ("00 00 01 01 30 ...").
  std::vector<std::string> LogLines() const;
  // Waits, bounded (10 s), until the log holds at least n lines. For frames
  // that get no answer.
  bool WaitForLogLines(size_t n) const;
  SimStore Store() const;

  const std::string& address() const { return address_; }
  // The pty end that the library opens (the value of NORVATELIX_COM<n>).
  const std::string& library_end() const { return library_end_; }
  pid_t pid() const { return pid_; }
  const std::string& dir() const { return dir_.path(); }
  // What the simulator wrote to its standard error.
  std::string Stderr() const;

  // True while the simulator runs (it has not exited by itself).
  bool Running();
  // Waits, bounded (10 s), for the simulator to exit by itself; its exit
  // status, or -1 when it is still running.
  int WaitExit();
  // SIGTERM and waitpid; the exit status (128 + signal when killed). Repeatable.
  int Stop();

 private:
  enum class Kind { kTcp, kSerial };
  SimProcess(Kind kind, const std::string& address, int com_number,
             const std::vector<std::string>& args);
  void StartPtyPair();
  void StartSim(const std::vector<std::string>& args);
  void Cleanup();

  TempDir dir_;
  std::string address_;
  std::string library_end_;
  std::string sim_end_;
  pid_t pid_ = -1;
  int status_ = -1;
  pid_t socat_pid_ = -1;
  int library_guard_fd_ = -1;
  std::optional<ScopedEnv> library_env_;  // NORVATELIX_COM<n> naming library_end_
};

}  // namespace nvx::test
