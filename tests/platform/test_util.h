// Helpers of the platform tests: real sockets on loopback, bounded reads, and
// re-running a test inside a network namespace of its own.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/posix.h"
#include "sim_process.h"

namespace nvx::test::platform_helpers {

using platform::posix::UniqueFd;

// Guards every wait of a test against hanging; reaching it is a failure.
constexpr int kHangGuardMs = 20000;

// Whether this process may send ICMP echoes with a socket of this type
// (SOCK_DGRAM or SOCK_RAW).
inline bool MayOpenIcmp(int type) {
  const UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP));
  return fd.valid();
}

inline bool IcmpPermitted() { return MayOpenIcmp(SOCK_DGRAM) || MayOpenIcmp(SOCK_RAW); }

inline sockaddr_in Ipv4(const std::string& ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
  return address;
}

// A listening TCP socket on one loopback address.
class Listener {
 public:
  Listener(const std::string& ip, uint16_t port, int backlog = 8) {
    fd_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Ipv4(ip, port);
    ok_ = ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(fd_.get(), backlog) == 0;
  }
  bool ok() const { return ok_; }

  // The next connection; invalid when none comes within the guard.
  UniqueFd Accept() {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, kHangGuardMs) != 1) return UniqueFd();
    return UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }

 private:
  UniqueFd fd_;
  bool ok_ = false;
};

// Reads exactly n bytes from fd (blocking or not), or fewer when the guard ends it.
inline std::string ReadExactly(int fd, std::size_t n) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
  char buffer[65536];
  while (out.size() < n && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const std::size_t want = std::min(sizeof buffer, n - out.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return out;
}

inline bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, kHangGuardMs) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

inline std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

inline std::string SelfPath() {
  char path[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

constexpr const char* kInNetnsVariable = "NVX_PLATFORM_TEST_IN_NETNS";

inline bool InOwnNetns() { return std::getenv(kInNetnsVariable) != nullptr; }

// Runs the current test again in a new network namespace with only `lo` up,
// and returns its exit status; 77 means the namespace could not be made.
inline int RerunInOwnNetns() {
  if (::geteuid() != 0) return 77;
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) return 77;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  const std::string self = SelfPath();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv(kInNetnsVariable, "1", 1);
    ::execlp("unshare", "unshare", "-n", "sh", "-c",
             "ip link set lo up || exit 77; exec \"$0\" \"$1\"", self.c_str(), filter.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In a test body: re-runs the test in its own network namespace and reports
// that run's outcome; inside the namespace it does nothing and the body goes on.
#define NVX_RUN_IN_OWN_NETNS()                                                   \
  do {                                                                           \
    if (!::nvx::test::platform_helpers::InOwnNetns()) {                          \
      const int status = ::nvx::test::platform_helpers::RerunInOwnNetns();       \
      if (status == 77) GTEST_SKIP() << "needs root and unshare -n with ip";     \
      EXPECT_EQ(status, 0) << "the run inside its own network namespace failed"; \
      return;                                                                    \
    }                                                                            \
  } while (false)

}  // namespace nvx::test::platform_helpers
