/*
 * Closes owned descriptors, waits with poll against a fixed end time, and writes text to standard
 * error. The wait asks the deadline for the time left on each pass, so a signal or an early
 * wake-up resumes it instead of starting it over.
 */
#include "platform/posix/posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace nvx::platform::posix {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Deadline::RemainingMs() const {
  const auto left = end_ - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int PollUntil(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, deadline.RemainingMs());
    if (n > 0) return p.revents;
    if (n == 0) {
      if (deadline.RemainingMs() == 0) return 0;
      continue;  // woke a little early
    }
    if (errno != EINTR) return -1;
  }
}

void WriteLine(const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody is listening; a message must not fail the call
    // The system may take only part of the text: after 30 of 50 bytes, the next pass writes the
    // other 20.
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace nvx::platform::posix
