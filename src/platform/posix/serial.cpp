// The serial link: 19200 baud, 8N1, no flow control, raw, reads that never wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/posix/posix.h"

namespace nvx::platform {
namespace posix {

std::string SerialDevicePath(const std::string& name) {
  static const std::string kPrefix = "COM";
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  const std::string number = name.substr(kPrefix.size());
  int32_t n = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  const auto [end, error] = std::from_chars(first, last, n);
  // Only the form "COM" + the number in decimal names a port.
  if (error != std::errc() || end != last || std::to_string(n) != number) return {};

  const std::string variable = "NORVATELIX_COM" + number;
  if (const char* device = std::getenv(variable.c_str())) return device;
  if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
  return {};
}

}  // namespace posix

namespace backend {
namespace {

using posix::Deadline;
using posix::UniqueFd;

constexpr std::size_t kMaxReceive = 64 * 1024;
// One read takes a whole reply frame (10001 characters at the most).
constexpr std::size_t kReadSize = 16 * 1024;
// A write may take up to this long per byte, plus the fixed allowance.
constexpr uint64_t kWriteMsPerByte = 100;
constexpr uint64_t kWriteFixedMs = 1000;

class SerialLink final : public Transport {
 public:
  explicit SerialLink(UniqueFd fd) : fd_(std::move(fd)) {}

  bool Send(const std::string& bytes) override {
    const Deadline deadline(kWriteMsPerByte * bytes.size() + kWriteFixedMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      const int revents = posix::PollUntil(fd_.get(), POLLOUT, deadline);
      if (revents <= 0 || (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
  }

  // One read: what a reply needs, and what is left waits for the next pass.
  bool Receive(std::string& out) override {
    char buffer[kReadSize];
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // With VMIN 0 a read of 0 bytes only says "nothing yet"; a port that has
      // gone (hung up, unplugged) shows itself through poll.
      pollfd p{fd_.get(), POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
      return true;
    }
  }

  bool WaitReadable(uint32_t timeout_ms) override {
    return posix::PollUntil(fd_.get(), POLLIN, Deadline(timeout_ms)) != 0;
  }

  void DiscardPending() override {
    ::tcflush(fd_.get(), TCIFLUSH);
    char buffer[4096];
    for (std::size_t taken = 0; taken < kMaxReceive;) {
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n > 0) {
        taken += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  }

 private:
  UniqueFd fd_;
};

// 19200 baud, 8 data bits, no parity, one stop bit, no hardware or software
// flow control, raw bytes both ways, reads that return at once.
bool ConfigureLine(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B19200) != 0 || ::cfsetospeed(&tio, B19200) != 0) return false;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return false;

  // DTR and RTS stay down. A pseudo-terminal has no modem lines and says so.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) return false;
  return true;
}

}  // namespace

std::unique_ptr<Transport> OpenSerial(const std::string& name) {
  const std::string path = posix::SerialDevicePath(name);
  if (path.empty()) return nullptr;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return nullptr;
  // One process per port: a second opener is turned away, as on Windows.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
  if (!ConfigureLine(fd.get())) return nullptr;
  return std::make_unique<SerialLink>(std::move(fd));
}

}  // namespace backend
}  // namespace nvx::platform
