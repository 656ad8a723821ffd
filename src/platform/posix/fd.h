// Small POSIX helpers shared by the backend: an owned descriptor and a
// monotonic deadline for poll().
#pragma once

#include <chrono>
#include <cstdint>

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

}  // namespace nvx::platform::posix
