// The TCP client to a scale with Winsock 2: a bounded connect, sends that go out
// whole, receives that never wait, and a reply wait that also wakes for the
// calling thread's window messages.
#include <optional>

#include "platform/address_text.h"
#include "platform/backend.h"
#include "platform/win32/win32.h"

namespace nvx::platform::backend {
namespace {

using win32::WsaSession;

// Discarding takes at most this much, so a peer that never stops sending
// cannot hold the caller there.
constexpr std::size_t kMaxReceive = 64 * 1024;
// One read takes a whole reply frame (10001 characters at the most).
constexpr std::size_t kReadSize = 16 * 1024;
// A send that makes no progress for this long has failed.
constexpr uint32_t kSendStallMs = 3000;

class UniqueSocket {
 public:
  UniqueSocket() = default;
  explicit UniqueSocket(SOCKET s) : s_(s) {}
  ~UniqueSocket() {
    if (valid()) ::closesocket(s_);
  }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  SOCKET get() const { return s_; }
  bool valid() const { return s_ != INVALID_SOCKET; }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

class UniqueEvent {
 public:
  UniqueEvent() : e_(::WSACreateEvent()) {}
  ~UniqueEvent() {
    if (valid()) ::WSACloseEvent(e_);
  }
  UniqueEvent(const UniqueEvent&) = delete;
  UniqueEvent& operator=(const UniqueEvent&) = delete;
  WSAEVENT get() const { return e_; }
  bool valid() const { return e_ != WSA_INVALID_EVENT; }

 private:
  WSAEVENT e_;
};

timeval ToTimeval(uint32_t ms) {
  timeval tv;
  tv.tv_sec = static_cast<long>(ms / 1000);
  tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
  return tv;
}

// Waits until the socket can take more bytes. False on time-out or failure.
bool AwaitWritable(SOCKET s, uint32_t timeout_ms) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval tv = ToTimeval(timeout_ms);
  if (::select(0, nullptr, &writable, &failed, &tv) <= 0) return false;
  return FD_ISSET(s, &writable) && !FD_ISSET(s, &failed);
}

// The socket stays non-blocking, as WSAEventSelect requires; its event is set
// when bytes arrive or the peer closes.
class TcpLink final : public Transport {
 public:
  TcpLink(std::unique_ptr<WsaSession> session, std::unique_ptr<UniqueEvent> event,
          std::unique_ptr<UniqueSocket> socket)
      : session_(std::move(session)), event_(std::move(event)), socket_(std::move(socket)) {}

  ~TcpLink() override {
    ::WSAEventSelect(socket_->get(), event_->get(), 0);
    socket_.reset();  // the socket goes before its event and the Winsock session
  }

  bool Send(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const int n =
          ::send(socket_->get(), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK &&
          AwaitWritable(socket_->get(), kSendStallMs)) {
        continue;
      }
      return false;
    }
    return true;
  }

  // One read: what a reply needs, and what is left waits for the next pass.
  bool Receive(std::string& out) override {
    char buffer[kReadSize];
    const int n = ::recv(socket_->get(), buffer, sizeof buffer, 0);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;  // the scale closed the connection
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
  }

  bool WaitReadable(uint32_t timeout_ms) override {
    if (win32::WaitHandleOrMessage(event_->get(), timeout_ms) != win32::Woken::kHandle) {
      return false;
    }
    // Resets the event; the next recv re-arms FD_READ.
    WSANETWORKEVENTS events;
    ::WSAEnumNetworkEvents(socket_->get(), event_->get(), &events);
    return true;
  }

  void DiscardPending() override {
    char buffer[kReadSize];
    for (std::size_t taken = 0; taken < kMaxReceive;) {
      const int n = ::recv(socket_->get(), buffer, sizeof buffer, 0);
      if (n <= 0) return;  // nothing more now, or the end: the next Receive reports it
      taken += static_cast<std::size_t>(n);
    }
  }

 private:
  std::unique_ptr<WsaSession> session_;
  std::unique_ptr<UniqueEvent> event_;
  std::unique_ptr<UniqueSocket> socket_;
};

TcpOpenResult Failed(TcpOpenError error) {
  TcpOpenResult result;
  result.error = error;
  return result;
}

// Finishes a non-blocking connect within timeout_ms.
bool AwaitConnected(SOCKET s, uint32_t timeout_ms) {
  if (!AwaitWritable(s, timeout_ms)) return false;
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    return false;
  }
  return error == 0;
}

}  // namespace

TcpOpenResult ConnectTcp(const std::string& ip, uint16_t port, uint32_t timeout_ms) {
  auto session = std::make_unique<WsaSession>();
  if (!session->ok()) return Failed(TcpOpenError::kRaised);

  // The address text as inet_addr reads it; a host name is not looked up.
  const std::optional<uint32_t> scale = ScaleAddress(ip);
  if (!scale) return Failed(TcpOpenError::kRaised);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(port);
  address.sin_addr.s_addr = ::htonl(*scale);

  auto socket = std::make_unique<UniqueSocket>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!socket->valid()) return Failed(TcpOpenError::kRaised);
  u_long non_blocking = 1;
  if (::ioctlsocket(socket->get(), FIONBIO, &non_blocking) != 0)
    return Failed(TcpOpenError::kRaised);

  if (::connect(socket->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return Failed(TcpOpenError::kRaised);
    if (!AwaitConnected(socket->get(), timeout_ms)) return Failed(TcpOpenError::kRaised);
  }

  sockaddr_in peer{};
  int peer_length = sizeof peer;
  if (::getpeername(socket->get(), reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
    return Failed(TcpOpenError::kNotActive);
  }

  auto event = std::make_unique<UniqueEvent>();
  if (!event->valid() || ::WSAEventSelect(socket->get(), event->get(), FD_READ | FD_CLOSE) != 0) {
    return Failed(TcpOpenError::kRaised);
  }

  TcpOpenResult result;
  result.link = std::make_unique<TcpLink>(std::move(session), std::move(event), std::move(socket));
  return result;
}

}  // namespace nvx::platform::backend
