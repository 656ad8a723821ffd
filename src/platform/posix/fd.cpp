/*
 * Closes owned descriptors and turns a fixed end time into poll time-outs, worked out anew on each
 * pass so that an interrupted wait does not start over.
 */
#include "platform/posix/fd.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace nvx::platform::posix {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Deadline::RemainingMs() const {
  const auto left = end_ - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounding up makes 0.3 ms left a wait of 1, not a 0 that returns at once.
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

}  // namespace nvx::platform::posix
