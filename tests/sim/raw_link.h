// A tiny client of the scale simulator for its own tests: raw bytes over a TCP
// socket or a pty end, with a frame encoder and decoder of its own.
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

#include "sim_process.h"

namespace nvx::test {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

// STX, each byte as '0' + high nibble, '0' + low nibble, ETX.
inline std::string Chars(const Bytes& bytes) {
  std::string out(1, kStx);
  for (uint8_t b : bytes) {
    out.push_back(static_cast<char>('0' + (b >> 4)));
    out.push_back(static_cast<char>('0' + (b & 0x0F)));
  }
  out.push_back(kEtx);
  return out;
}

inline uint8_t Sum(const Bytes& bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(~sum);
}

inline Bytes WithSum(Bytes body) {
  body.push_back(Sum(body));
  return body;
}

// A command frame's logical bytes, checksum included.
inline Bytes Command(uint8_t station, uint8_t cmd, uint16_t index, uint8_t count,
                     const Bytes& payload = {}) {
  Bytes body = {0,
                0,
                station,
                station,
                cmd,
                static_cast<uint8_t>(index >> 8),
                static_cast<uint8_t>(index & 0xFF),
                count};
  body.insert(body.end(), payload.begin(), payload.end());
  return WithSum(body);
}

inline std::string Frame(const Bytes& body_with_sum) { return Chars(body_with_sum); }

// The logical bytes of the first STX..ETX frame in `text`; throws when there is
// none or it is no clean nibble text.
inline Bytes Decode(const std::string& text) {
  const size_t stx = text.find(kStx);
  const size_t etx = text.find(kEtx, stx == std::string::npos ? 0 : stx);
  if (stx == std::string::npos || etx == std::string::npos) {
    throw std::runtime_error("no frame in '" + text + "'");
  }
  const std::string chars = text.substr(stx + 1, etx - stx - 1);
  if (chars.size() % 2 != 0) throw std::runtime_error("odd frame '" + chars + "'");
  Bytes out;
  for (size_t i = 0; i < chars.size(); i += 2) {
    const int hi = chars[i] - '0';
    const int lo = chars[i + 1] - '0';
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15)
      throw std::runtime_error("not nibbles '" + chars + "'");
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

// True when the last byte is the checksum of the others.
inline bool SumOk(const Bytes& frame) {
  if (frame.empty()) return false;
  return Sum(Bytes(frame.begin(), frame.end() - 1)) == frame.back();
}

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
