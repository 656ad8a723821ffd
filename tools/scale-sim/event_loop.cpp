/*
 * Carries frames and replies between one link and the scale on non-blocking descriptors. ReadLink
 * turns bytes into frames and queues the scale's answers in pending_; Pump makes the front one
 * active_ once it is due and hands its pieces to out_buf_, which WriteSome drains. Run calls Pump
 * before each poll and WaitMs derives the timeout from the same state, so the two must agree on
 * what comes next. While a connection is open the listener is not polled, so a second client waits
 * in the backlog.
 */
#include "event_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

// Reads errno, so it belongs right after the failed call. A malformed address in OpenLink sets no
// errno and is reported without it.
void Fail(const std::string& what) {
  std::fprintf(stderr, "scale-sim: %s: %s\n", what.c_str(), std::strerror(errno));
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// 19200 baud, 8 data bits, no parity, one stop bit, no flow control, raw.
void ConfigureSerial(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;  // not a terminal: use it as it is
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both at zero a read returns at once, possibly with 0 bytes when nothing has arrived.
  // ReadLink takes 0 as a hang-up, so it must be called only after poll has reported the line.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

EventLoop::~EventLoop() {
  CloseFd(link_fd_);
  CloseFd(listen_fd_);
  CloseFd(signal_fd_);
}

// A serial path takes precedence over TCP. It fills link_fd_ at once, while TCP fills only
// listen_fd_ and link_fd_ stays -1 until Accept.
bool EventLoop::OpenLink() {
  serial_ = !options_.serial_path.empty();
  if (serial_) {
    link_fd_ = ::open(options_.serial_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link_fd_ < 0) {
      Fail("cannot open " + options_.serial_path);
      return false;
    }
    ConfigureSerial(link_fd_);
    return true;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(options_.port);
  if (inet_pton(AF_INET, options_.tcp_address.c_str(), &addr.sin_addr) != 1) {
    std::fprintf(stderr, "scale-sim: not an IPv4 address: %s\n", options_.tcp_address.c_str());
    return false;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    Fail("socket");
    return false;
  }
  const int on = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Fail("cannot bind " + options_.tcp_address + ":" + std::to_string(options_.port));
    return false;
  }
  if (::listen(listen_fd_, 16) != 0) {
    Fail("listen");
    return false;
  }
  return true;
}

bool EventLoop::WriteReady() {
  if (options_.ready_path.empty()) return true;
  // The rename puts the finished file in place in one step, so a process waiting for the marker
  // does not catch it before the pid is written.
  const std::string temp = options_.ready_path + ".new";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (f == nullptr) {
    Fail("cannot write " + temp);
    return false;
  }
  std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
  std::fclose(f);
  if (std::rename(temp.c_str(), options_.ready_path.c_str()) != 0) {
    Fail("cannot write " + options_.ready_path);
    return false;
  }
  return true;
}

void EventLoop::Accept() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  // Every reply, and every piece of a split one, leaves at once.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  link_fd_ = fd;
  reassembler_.Reset();
  scale_.OnConnectionEnd();
}

// Resets active_, so references into it dangle afterwards and callers must return without using
// them. The listener stays open for the next client.
void EventLoop::DropConnection() {
  CloseFd(link_fd_);
  pending_.clear();
  active_.reset();
  out_buf_.clear();
  reassembler_.Reset();
  scale_.OnConnectionEnd();
}

bool EventLoop::ReadLink(Clock::time_point now) {
  char buf[65536];
  const ssize_t n = ::read(link_fd_, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) {
    // End of stream costs a TCP client its queued replies, but the loop goes on listening. On a
    // serial line it ends the run.
    if (!serial_) {
      DropConnection();
      return true;
    }
    // The pty pair is gone (socat ended): nothing more can arrive.
    std::fprintf(stderr, "scale-sim: serial line %s hung up\n", options_.serial_path.c_str());
    return false;
  }
  last_activity_ = now;
  reassembler_.Feed(std::string_view(buf, static_cast<size_t>(n)), [&](const std::string& chars) {
    for (Outgoing& out : scale_.OnFrame(chars)) {
      if (serial_ && out.close) continue;
      Pending p{now + std::chrono::milliseconds(out.delay_ms), next_seq_++, std::move(out)};
      // Keeps the queue ordered by due time, not arrival: a reply queued at 0 ms with a 500 ms
      // delay goes behind one queued at 10 ms without delay. Frames from one read share `now`, so
      // seq settles their ties.
      auto at = std::upper_bound(pending_.begin(), pending_.end(), p,
                                 [](const Pending& a, const Pending& b) {
                                   return a.due < b.due || (a.due == b.due && a.seq < b.seq);
                                 });
      pending_.insert(at, std::move(p));
    }
  });
  return true;
}

ssize_t EventLoop::WriteLink(const char* data, size_t size) {
  // A peer that went away must not raise SIGPIPE.
  return serial_ ? ::write(link_fd_, data, size) : ::send(link_fd_, data, size, MSG_NOSIGNAL);
}

// False means the connection was dropped. True may still leave bytes in out_buf_ when the link is
// full, so Pump checks both.
bool EventLoop::WriteSome() {
  while (!out_buf_.empty()) {
    const ssize_t n = WriteLink(out_buf_.data(), out_buf_.size());
    if (n > 0) {
      out_buf_.erase(0, static_cast<size_t>(n));
      last_activity_ = Clock::now();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // A failed serial write loses only the piece in hand; the line stays open and later pieces are
    // still tried.
    if (serial_) {
      out_buf_.clear();
      return true;
    }
    DropConnection();
    return false;
  }
  return true;
}

// Junk as fast as the link takes it, from one block so that each write is big;
// a few writes a pass, so that reads and signals are still served between them.
void EventLoop::Flood(Clock::time_point now) {
  constexpr size_t kBlock = 1 << 16;
  constexpr int kWritesPerPass = 16;
  Active& a = *active_;
  const std::string& junk = a.out.flood_junk;
  // The block is at least one junk length longer than a write, so a write starting at any phase
  // stays inside it. The junk must not be empty, or the filling loop would never end.
  if (a.flood_block.empty()) {
    while (a.flood_block.size() < kBlock + junk.size()) a.flood_block += junk;
  }
  const size_t size = a.flood_block.size() - junk.size();
  for (int i = 0; i < kWritesPerPass; ++i) {
    const char* data = a.flood_block.data() + a.flood_phase;
    const ssize_t n = WriteLink(data, size);
    if (n > 0) {
      // Continues the pattern where a short write stopped: with 32 characters of junk, 1000 bytes
      // written from phase 0 leave phase 8.
      a.flood_phase = (a.flood_phase + static_cast<size_t>(n)) % junk.size();
      last_activity_ = now;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;  // POLLOUT wakes us
    if (serial_) {
      active_.reset();
    } else {
      DropConnection();
    }
    return;
  }
}

// Each turn takes the first step that applies: drain the buffer, next piece, flood, close, next
// reply. The loop tests link_fd_ again because a step can drop the connection.
void EventLoop::Pump(Clock::time_point now) {
  while (link_fd_ >= 0) {
    if (!out_buf_.empty()) {
      if (!WriteSome() || !out_buf_.empty()) return;
    }
    if (active_) {
      const std::vector<Piece>& pieces = active_->out.pieces;
      if (active_->next < pieces.size()) {
        if (active_->next_due > now) return;
        out_buf_ = pieces[active_->next++].bytes;
        if (active_->next < pieces.size()) {
          // The gap runs from the moment the previous piece was handed to out_buf_, not from the
          // end of its writing. The first piece has no gap here, as next_due starts at `now`.
          active_->next_due = now + std::chrono::milliseconds(pieces[active_->next].after_ms);
        }
        continue;
      }
      if (active_->out.flood_ms > 0) {
        // Set once, after the last piece has left, so the flood's time does not include the pieces
        // before it.
        if (!active_->flood_end) {
          active_->flood_end = now + std::chrono::milliseconds(active_->out.flood_ms);
        }
        if (now < *active_->flood_end) {
          Flood(now);
          return;
        }
      }
      // Copied first, because the reset destroys the reply that holds it.
      const bool close = active_->out.close;
      active_.reset();
      if (close) {
        DropConnection();
        return;
      }
      continue;
    }
    if (pending_.empty() || pending_.front().due > now) return;
    Outgoing out = std::move(pending_.front().out);
    pending_.erase(pending_.begin());
    active_ = Active{std::move(out), 0, now, std::nullopt, {}, 0};
  }
}

int EventLoop::WaitMs(Clock::time_point now) const {
  auto until = [now](Clock::time_point t) {
    // Rounds up: with 0.4 ms left, rounding down would give 0 and poll would spin until the due
    // time. The cap of one hour only causes an early wake, after which the wait is computed again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 3600000));
  };
  if (!out_buf_.empty()) return -1;  // POLLOUT wakes us
  if (Flooding()) return until(*active_->flood_end);
  if (active_) return until(active_->next_due);
  if (!pending_.empty()) return until(pending_.front().due);
  if (options_.idle_exit_ms > 0) {
    return until(last_activity_ + std::chrono::milliseconds(options_.idle_exit_ms));
  }
  return -1;
}

int EventLoop::Run() {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  // Blocked signals stay pending for signalfd to report; unblocked, they would kill the process by
  // default and Run could not return 0.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal_fd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signal_fd_ < 0) {
    Fail("signalfd");
    return 1;
  }
  if (!OpenLink() || !WriteReady()) return 1;
  last_activity_ = Clock::now();

  while (true) {
    Clock::time_point now = Clock::now();
    Pump(now);
    // Counts delayed replies as work, so the idle time cannot end the run before they are sent.
    const bool busy = !out_buf_.empty() || active_ || !pending_.empty();
    if (!busy && options_.idle_exit_ms > 0 &&
        now - last_activity_ >= std::chrono::milliseconds(options_.idle_exit_ms)) {
      return 0;
    }

    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = {signal_fd_, POLLIN, 0};
    if (link_fd_ >= 0) {
      // POLLOUT is asked for only with something to write; a link with room would otherwise wake
      // poll at once, every time.
      const bool writing = !out_buf_.empty() || Flooding();
      fds[count++] = {link_fd_, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    } else if (listen_fd_ >= 0) {
      fds[count++] = {listen_fd_, POLLIN, 0};
    }
    const int ready = ::poll(fds, count, WaitMs(now));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
      return 1;
    }
    now = Clock::now();
    if (fds[0].revents & POLLIN) return 0;  // SIGTERM or SIGINT
    if (count < 2 || fds[1].revents == 0) continue;
    if (fds[1].fd == listen_fd_) {
      Accept();
      last_activity_ = now;
      continue;
    }
    if (fds[1].revents & POLLOUT) {
      // The descriptor is closed by now, so the read below must be skipped.
      if (!WriteSome()) continue;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!ReadLink(now)) return 1;
    }
  }
}

}  // namespace sim
