// A tiny client of the scale simulator for its own tests: raw bytes over a TCP
// socket or a pty end (frames by frame_text.h).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_text.h"
#include "sim_process.h"

namespace nvx::test {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

class RawLink {
 public:
  static constexpr int kBoundMs = 5000;

  static RawLink Tcp(const std::string& address, uint16_t port = 1688) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const std::string why = std::strerror(errno);
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("connect " + address + ": " + why);
    }
    // Each Send leaves as a piece of its own, as far as TCP lets it.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return RawLink(fd);
  }

  static RawLink Pty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return RawLink(fd);
  }

  RawLink(RawLink&& other) noexcept : fd_(other.fd_), pending_(std::move(other.pending_)) {
    other.fd_ = -1;
  }
  RawLink(const RawLink&) = delete;
  RawLink& operator=(const RawLink&) = delete;
  RawLink& operator=(RawLink&&) = delete;
  ~RawLink() { Close(); }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
      done += static_cast<size_t>(n);
    }
  }

  // Everything up to and including the first ETX (stray bytes before STX
  // included); what follows stays for the next read. Empty when no ETX came
  // within the bound or the peer closed.
  std::string ReadFrame() {
    while (pending_.find(kEtx) == std::string::npos) {
      if (!ReadMore()) return "";
    }
    const size_t etx = pending_.find(kEtx);
    std::string frame = pending_.substr(0, etx + 1);
    pending_.erase(0, etx + 1);
    return frame;
  }

  // The bytes of one read as they arrive (or what is left of an earlier one).
  std::string ReadSome() {
    if (pending_.empty() && !ReadMore()) return "";
    std::string out;
    out.swap(pending_);
    return out;
  }

  // Bytes to be read again first, as though they had not been read.
  void Unread(const std::string& bytes) { pending_.insert(0, bytes); }

  // True when the peer closes within the bound; bytes that come first are dropped.
  bool WaitClosed() {
    while (ReadMore()) {
    }
    return closed_;
  }

 private:
  explicit RawLink(int fd) : fd_(fd) {}

  bool ReadMore() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kBoundMs) <= 0) return false;
    char buf[65536];  // big enough to keep up with a flood
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool closed_ = false;
  std::string pending_;
};

// Sends one frame and returns its reply's status; -1 when no reply came.
inline int Exchange(RawLink& link, const Bytes& frame) {
  link.Send(FrameAsGiven(frame));
  const std::string reply = link.ReadFrame();
  if (reply.empty()) return -1;
  return Decode(reply).at(4);
}

// The junk of a flood without text=.
constexpr char kFloodJunk[] = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

// What came of a flood, checked as it comes (over TCP it is gigabytes): whether
// it started with STX, how many bytes followed that repeat `junk` in order, and
// how long they took. The first byte that is no junk, and what follows it, are
// left in the link for the next read.
struct FloodSeen {
  bool stx = false;
  uint64_t junk_bytes = 0;
  double seconds = 0;
};

inline FloodSeen ReadFlood(RawLink& link, const std::string& junk) {
  FloodSeen seen;
  size_t phase = 0;
  bool first = true;
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    const std::string piece = link.ReadSome();
    if (piece.empty()) break;
    size_t i = 0;
    if (first && piece[0] == kStx) {
      seen.stx = true;
      i = 1;
    }
    first = false;
    const size_t from = i;
    while (i < piece.size() && piece[i] == junk[phase]) {
      ++i;
      if (++phase == junk.size()) phase = 0;
    }
    seen.junk_bytes += i - from;
    if (i < piece.size()) {
      link.Unread(piece.substr(i));
      break;
    }
  }
  seen.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seen;
}

}  // namespace nvx::test
