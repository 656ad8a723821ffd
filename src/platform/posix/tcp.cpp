// The TCP client to a scale: a bounded connect, then a blocking socket that is
// read without waiting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>

#include "platform/address_text.h"
#include "platform/backend.h"
#include "platform/posix/posix.h"

namespace nvx::platform::backend {
namespace {

using posix::Deadline;
using posix::UniqueFd;

// Discarding takes at most this much, so a peer that never stops sending
// cannot hold the caller there.
constexpr std::size_t kMaxReceive = 64 * 1024;
// One read takes a whole reply frame (10001 characters at the most).
constexpr std::size_t kReadSize = 16 * 1024;

class TcpLink final : public Transport {
 public:
  explicit TcpLink(UniqueFd fd) : fd_(std::move(fd)) {}

  bool Send(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // One read: what a reply needs, and what is left waits for the next pass.
  bool Receive(std::string& out) override {
    char buffer[kReadSize];
    for (;;) {
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) return false;  // the scale closed the connection
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }

  bool WaitReadable(uint32_t timeout_ms) override {
    return posix::PollUntil(fd_.get(), POLLIN, Deadline(timeout_ms)) != 0;
  }

  void DiscardPending() override {
    char buffer[kReadSize];
    // Bounded like Receive: a flooding scale must not hold the caller here.
    for (std::size_t taken = 0; taken < kMaxReceive;) {
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        taken += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return;  // nothing more now, or the end: the next Receive reports it
    }
  }

 private:
  UniqueFd fd_;
};

TcpOpenResult Failed(TcpOpenError error) {
  TcpOpenResult result;
  result.error = error;
  return result;
}

// Finishes a non-blocking connect within the deadline.
bool AwaitConnected(int fd, const Deadline& deadline) {
  const int revents = posix::PollUntil(fd, POLLOUT, deadline);
  if (revents <= 0) return false;  // timed out or poll failed
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  return error == 0;
}

}  // namespace

TcpOpenResult ConnectTcp(const std::string& ip, uint16_t port, uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  // The address text as Windows reads it; a host name is not looked up.
  const std::optional<uint32_t> scale = ScaleAddress(ip);
  if (!scale) return Failed(TcpOpenError::kRaised);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(*scale);

  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Failed(TcpOpenError::kRaised);

  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return Failed(TcpOpenError::kRaised);
    if (!AwaitConnected(fd.get(), deadline)) return Failed(TcpOpenError::kRaised);
  }

  // From here on the socket blocks on send; Receive asks for MSG_DONTWAIT itself.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Failed(TcpOpenError::kRaised);
  }

  // A scale that stops reading must not hold the call: a send that makes no
  // progress for as long as a reply may take fails the link.
  const timeval send_timeout{static_cast<time_t>(timeout_ms / 1000),
                             static_cast<suseconds_t>((timeout_ms % 1000) * 1000)};
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout) != 0) {
    return Failed(TcpOpenError::kRaised);
  }

  sockaddr_in peer{};
  socklen_t peer_length = sizeof peer;
  if (::getpeername(fd.get(), reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
    return Failed(TcpOpenError::kNotActive);
  }

  TcpOpenResult result;
  result.link = std::make_unique<TcpLink>(std::move(fd));
  return result;
}

}  // namespace nvx::platform::backend
