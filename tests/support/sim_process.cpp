#include "sim_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace nvx::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartBound = std::chrono::seconds(10);
constexpr auto kStopBound = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(2);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Starts `argv` with stdin from /dev/null and stdout, stderr into files. The child
// gets none of our other descriptors (a test's sockets must not stay open in it)
// and dies with us, so a crashed test leaves no process behind.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out_path,
            const std::string& err_path) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = (out_fd < 0 || err_fd < 0 || null_fd < 0) ? -1 : ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  for (int fd : {out_fd, err_fd, null_fd}) {
    if (fd >= 0) ::close(fd);
  }
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
  return pid;
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// SIGTERM, a bounded wait, then SIGKILL: the process is reaped in every case.
int Terminate(pid_t pid) {
  ::kill(pid, SIGTERM);
  const auto end = Clock::now() + kStopBound;
  int status = 0;
  while (Clock::now() < end) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return DecodeStatus(status);
    if (r < 0) return -1;
    std::this_thread::sleep_for(kPollStep);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return DecodeStatus(status);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string SafeName(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  return name;
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<int> sequence{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test =
      info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("no-test");
  path_ = "/tmp/nvx-test-" + std::to_string(::getpid()) + "-" + SafeName(test) + "-" +
          std::to_string(++sequence);
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  if (::testing::Test::HasFailure()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::vector<std::pair<int, std::string>> OpenDescriptors() {
  std::vector<std::pair<int, std::string>> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    fds.emplace_back(fd, n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "");
  }
  ::closedir(dir);
  return fds;
}

std::vector<std::string> OpenFds() {
  std::vector<std::string> fds;
  for (const auto& [fd, target] : OpenDescriptors()) {
    fds.push_back(std::to_string(fd) + " -> " + (target.empty() ? "?" : target));
  }
  return fds;
}

int OpenFdCount() { return static_cast<int>(OpenDescriptors().size()); }

std::string ReadWhole(const std::string& path) { return ReadFile(path); }

std::vector<std::string> ReadLines(const std::string& path) {
  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back("<no CR LF>" + text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string RunCommand(const std::string& command, int* status) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return {};
  }
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  *status = ::pclose(pipe);
  return out;
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old, had_ = true;
  if (value != nullptr) {
    ::setenv(name_.c_str(), value, 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

SimStore::Command SimStore::Of(uint8_t cmd) const {
  const auto it = commands.find(cmd);
  return it == commands.end() ? Command{} : it->second;
}

SimProcess SimProcess::Tcp(const std::string& address, const std::vector<std::string>& args) {
  return SimProcess(Kind::kTcp, address, 0, args);
}

SimProcess SimProcess::Serial(int com_number, const std::vector<std::string>& args) {
  return SimProcess(Kind::kSerial, "", com_number, args);
}

SimProcess::SimProcess(Kind kind, const std::string& address, int com_number,
                       const std::vector<std::string>& args)
    : address_(address) {
  try {
    if (kind == Kind::kSerial) {
      StartPtyPair();
      library_env_.emplace("NORVATELIX_COM" + std::to_string(com_number), library_end_.c_str());
    }
    StartSim(args);
  } catch (...) {
    Cleanup();
    throw;
  }
}

SimProcess::~SimProcess() { Cleanup(); }

// socat copies between the two pty masters. The library opens, closes and
// re-opens its end several times within one call; that must not end the pair.
// socat 1.7.4 keeps each pty's slave side open itself, so closing the last
// other descriptor of an end gives no EIO/EOF on its master and socat stays up
// (the sim tests check it). We hold one more descriptor on the library's end all
// the same, so that a socat which does not keep its slaves open also survives;
// it is never read, and it is the same descriptor through the whole test, so fd
// counts taken around a library call do not see it. Bytes that arrive while the
// library has its end closed wait in that tty until the library reads them, as
// on a real port that stays open.
void SimProcess::StartPtyPair() {
  library_end_ = dir_.File("com-library");
  sim_end_ = dir_.File("com-scale");
  const std::string log = dir_.File("socat.log");
  socat_pid_ = Spawn({"socat", "-d", "-d", "pty,raw,echo=0,link=" + library_end_,
                      "pty,raw,echo=0,link=" + sim_end_},
                     dir_.File("socat.out"), log);
  const auto end = Clock::now() + kStartBound;
  while (ReadFile(log).find("starting data transfer loop") == std::string::npos) {
    int status = 0;
    if (::waitpid(socat_pid_, &status, WNOHANG) == socat_pid_) {
      socat_pid_ = -1;
      throw std::runtime_error("socat exited: " + ReadFile(log));
    }
    if (Clock::now() > end) throw std::runtime_error("socat did not come up: " + ReadFile(log));
    std::this_thread::sleep_for(kPollStep);
  }
  library_guard_fd_ = ::open(library_end_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (library_guard_fd_ < 0) {
    throw std::runtime_error("cannot open " + library_end_ + ": " + std::strerror(errno));
  }
}

void SimProcess::StartSim(const std::vector<std::string>& args) {
  const std::string ready = dir_.File("ready");
  std::vector<std::string> argv = {NVX_SIM_PATH};
  if (address_.empty()) {
    argv.insert(argv.end(), {"--serial", sim_end_});
  } else {
    argv.insert(argv.end(), {"--tcp", address_});
  }
  // A long idle time: the destructor stops it; the idle exit only guards against
  // a test that dies without running it.
  argv.insert(argv.end(), {"--log", dir_.File("frames.log"), "--store", dir_.File("store.txt"),
                           "--ready", ready, "--idle-exit", "120000"});
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = Spawn(argv, dir_.File("sim.out"), dir_.File("sim.err"));
  const auto end = Clock::now() + kStartBound;
  while (!Exists(ready)) {
    if (!Running()) {
      pid_ = -1;
      throw std::runtime_error("scale-sim exited with " + std::to_string(status_) + ": " +
                               Stderr());
    }
    if (Clock::now() > end) throw std::runtime_error("scale-sim did not get ready: " + Stderr());
    std::this_thread::sleep_for(kPollStep);
  }
}

void SimProcess::Cleanup() {
  // A simulator that ended while the test still used it explains odd failures.
  if (pid_ > 0 && !Running()) {
    std::fprintf(stderr, "note: scale-sim in %s had exited by itself with status %d: %s\n",
                 dir_.path().c_str(), status_, Stderr().c_str());
  }
  Stop();
  if (library_guard_fd_ >= 0) ::close(library_guard_fd_);
  library_guard_fd_ = -1;
  if (socat_pid_ > 0) Terminate(socat_pid_);
  socat_pid_ = -1;
  library_env_.reset();
}

bool SimProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  status_ = r == pid_ ? DecodeStatus(status) : -1;
  pid_ = -1;
  return false;
}

int SimProcess::WaitExit() {
  const auto end = Clock::now() + kStartBound;
  while (Running()) {
    if (Clock::now() > end) return -1;
    std::this_thread::sleep_for(kPollStep);
  }
  return status_;
}

int SimProcess::Stop() {
  if (Running()) {
    status_ = Terminate(pid_);
    pid_ = -1;
  }
  return status_;
}

std::string SimProcess::Stderr() const { return ReadFile(dir_.File("sim.err")); }

std::vector<std::string> SimProcess::LogLines() const {
  return Lines(ReadFile(dir_.File("frames.log")));
}

bool SimProcess::WaitForLogLines(size_t n) const {
  const auto end = Clock::now() + kStartBound;
  while (LogLines().size() < n) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

SimStore SimProcess::Store() const {
  SimStore store;
  for (const std::string& line : Lines(ReadFile(dir_.File("store.txt")))) {
    std::istringstream in(line);
    std::string item, code;
    in >> item;
    if (item == "uploads") {
      in >> store.uploads;
      continue;
    }
    // Lines of kinds this reader does not know are skipped.
    if (item != "accepted" && item != "record" && item != "closing" && item != "payload" &&
        item != "decoded") {
      continue;
    }
    in >> code;
    SimStore::Command& c = store.commands[static_cast<uint8_t>(std::stoul(code, nullptr, 16))];
    std::string rest;
    if (item == "accepted") {
      in >> c.accepted;
    } else if (item == "record") {
      uint32_t index = 0;
      in >> index;
      std::getline(in, rest);
      c.records[index] = FromHex(rest);
    } else if (item == "closing") {
      SimStore::Closing closing;
      std::string verdict;
      in >> closing.index >> closing.received >> verdict;
      closing.ok = verdict == "ok";
      c.closings.push_back(closing);
    } else if (item == "payload") {
      std::getline(in, rest);
      c.has_payload = true;
      c.payload = FromHex(rest);
    } else if (item == "decoded") {
      std::getline(in, rest);
      c.decoded = rest.empty() ? rest : rest.substr(1);
    }
  }
  return store;
}

}  // namespace nvx::test
