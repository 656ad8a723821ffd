// Helpers shared by the Linux backend's files: an owned descriptor, a
// monotonic deadline for poll(), lines to standard error; and the pieces of
// the echo and the serial port that the platform tests reach.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace nvx::platform::posix {

// Owns one file descriptor and closes it on every way out.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A point in monotonic time, so that EINTR and partial progress never stretch a wait.
class Deadline {
 public:
  explicit Deadline(uint64_t timeout_ms)
      : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms)) {}
  // Milliseconds left as a poll() time-out, rounded up so that a wait never
  // ends early and spins; 0 once it has passed.
  int RemainingMs() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

// Waits for `events` on fd until the deadline. Returns the revents seen, 0 when
// the time ran out, -1 when poll failed.
int PollUntil(int fd, short events, const Deadline& deadline);

// One write per line where the system allows it, so lines of different
// threads or processes never interleave.
void WriteLine(const std::string& line);

// The ICMP echo behind Ping, by way of each kind of socket Linux offers.
enum class EchoOutcome {
  kReply,        // an echo reply came in time
  kNoReply,      // the echo went out (or could not) and nothing answered in time
  kUnavailable,  // this kind of socket may not be opened here
};

// An unprivileged ICMP datagram socket (net.ipv4.ping_group_range).
EchoOutcome EchoByDatagram(const std::string& ip, uint32_t timeout_ms);
// A raw socket (root or CAP_NET_RAW).
EchoOutcome EchoByRaw(const std::string& ip, uint32_t timeout_ms);

// How a port name of the host's world finds its device on Linux:
// "COM<n>" (n in plain decimal, possibly negative) names the device in
// $NORVATELIX_COM<n> when that is set, else /dev/ttyS<n-1> for n >= 1.
// Empty when the name has no device.
std::string SerialDevicePath(const std::string& name);

}  // namespace nvx::platform::posix
