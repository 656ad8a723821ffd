// One ICMP echo of "Hello,World", as ping does it: a datagram socket where the
// system allows it, else a raw socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/address_text.h"
#include "platform/backend.h"
#include "platform/posix/posix.h"

namespace nvx::platform {
namespace posix {
namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr char kEchoData[] = "Hello,World";  // sent without its terminating 0
// sizeof counts the terminating 0, so this is 12 - 1 = 11 bytes.
constexpr std::size_t kEchoDataSize = sizeof kEchoData - 1;
constexpr std::size_t kIcmpHeaderSize = 8;

// The address text as Windows reads it; a host name is not looked up.
std::optional<sockaddr_in> ParseAddress(const std::string& ip) {
  const std::optional<uint32_t> scale = ScaleAddress(ip);
  if (!scale) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(*scale);
  return address;
}

uint16_t NextSequence() {
  static std::atomic<uint16_t> sequence{0};
  // Atomic, so threads that ping at the same time draw different numbers; the first is 1, and
  // 65535 is followed by 0.
  return ++sequence;
}

// The one's complement of the 16-bit one's complement sum. Folding the carries can carry again,
// hence the loop: 0x2FFFE becomes 0x10000, then 1, and the result is 0xFFFE.
uint16_t InternetChecksum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const uint32_t high = bytes[i];
    // An odd last byte is paired with a 0. The echo packet is 8 + 11 = 19 bytes, so its final 'd'
    // (0x64) counts as 0x6400.
    const uint32_t low = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    sum += (high << 8) | low;
  }
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

std::vector<uint8_t> EchoRequest(uint16_t id, uint16_t sequence) {
  std::vector<uint8_t> packet(kIcmpHeaderSize + kEchoDataSize, 0);
  packet[0] = kEchoRequest;
  packet[1] = 0;  // code
  packet[4] = static_cast<uint8_t>(id >> 8);
  packet[5] = static_cast<uint8_t>(id & 0xFF);
  packet[6] = static_cast<uint8_t>(sequence >> 8);
  packet[7] = static_cast<uint8_t>(sequence & 0xFF);
  for (std::size_t i = 0; i < kEchoDataSize; ++i) {
    packet[kIcmpHeaderSize + i] = static_cast<uint8_t>(kEchoData[i]);
  }
  // Must be computed while bytes 2 and 3 are still 0 and after all the others are set, since it
  // covers the whole packet.
  const uint16_t checksum = InternetChecksum(packet);
  packet[2] = static_cast<uint8_t>(checksum >> 8);
  packet[3] = static_cast<uint8_t>(checksum & 0xFF);
  return packet;
}

// Reads two bytes, high byte first; the caller must have checked the length.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Sends the request and waits for the message that `matches` accepts.
template <typename Matches>
EchoOutcome Exchange(int fd, const sockaddr_in& address, const std::vector<uint8_t>& request,
                     const Deadline& deadline, Matches matches) {
  // Connected, the socket takes in only what comes from the scale's address.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Not kUnavailable: the socket did open, so Ping does not go on to the raw socket.
    return EchoOutcome::kNoReply;
  }
  for (;;) {
    const ssize_t n = ::send(fd, request.data(), request.size(), 0);
    if (n >= 0) break;
    if (errno != EINTR) return EchoOutcome::kNoReply;
  }
  uint8_t buffer[1500];
  for (;;) {
    const int revents = PollUntil(fd, POLLIN, deadline);
    // Covers both the time-out (0) and a failed poll (-1). An error event is positive and goes on
    // to recv, which reports it.
    if (revents <= 0) return EchoOutcome::kNoReply;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
      // Readiness may be gone by the time recv runs; polling again is bounded by the same
      // deadline.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return EchoOutcome::kNoReply;  // an ICMP error came back instead
    }
    // A message that does not match is dropped and the wait goes on with the time that is left.
    if (matches(buffer, static_cast<std::size_t>(n))) return EchoOutcome::kReply;
  }
}

EchoOutcome EchoByDatagramUntil(const sockaddr_in& address, const Deadline& deadline) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!fd.valid()) return EchoOutcome::kUnavailable;
  const uint16_t sequence = NextSequence();
  // The kernel puts in the identifier and matches replies by it.
  return Exchange(fd.get(), address, EchoRequest(0, sequence), deadline,
                  [sequence](const uint8_t* p, std::size_t n) {
                    // The sequence number keeps a late reply to an earlier echo from counting as
                    // the answer to this one.
                    return n >= kIcmpHeaderSize && p[0] == kEchoReply && Read16(p + 6) == sequence;
                  });
}

EchoOutcome EchoByRawUntil(const sockaddr_in& address, const Deadline& deadline) {
  UniqueFd fd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!fd.valid()) return EchoOutcome::kUnavailable;
  // Tells this process's replies from those to other programs. Only the low 16 bits fit the field:
  // process 70000 uses 4464.
  const uint16_t id = static_cast<uint16_t>(::getpid() & 0xFFFF);
  const uint16_t sequence = NextSequence();
  // A raw socket sees every ICMP message to the host, each behind its IP header.
  return Exchange(fd.get(), address, EchoRequest(id, sequence), deadline,
                  [id, sequence](const uint8_t* p, std::size_t n) {
                    if (n < 20) return false;
                    // The low four bits give the IP header's length in 32-bit words: 0x45 means 5
                    // * 4 = 20 bytes, so the ICMP part starts at byte 20 and the message needs at
                    // least 28.
                    const std::size_t header = static_cast<std::size_t>(p[0] & 0x0F) * 4;
                    if (header < 20 || n < header + kIcmpHeaderSize) return false;
                    const uint8_t* icmp = p + header;
                    return icmp[0] == kEchoReply && Read16(icmp + 4) == id &&
                           Read16(icmp + 6) == sequence;
                  });
}

}  // namespace

EchoOutcome EchoByDatagram(const std::string& ip, uint32_t timeout_ms) {
  const auto address = ParseAddress(ip);
  if (!address) return EchoOutcome::kNoReply;
  return EchoByDatagramUntil(*address, Deadline(timeout_ms));
}

EchoOutcome EchoByRaw(const std::string& ip, uint32_t timeout_ms) {
  const auto address = ParseAddress(ip);
  if (!address) return EchoOutcome::kNoReply;
  return EchoByRawUntil(*address, Deadline(timeout_ms));
}

}  // namespace posix

namespace backend {

bool Ping(const std::string& ip, uint32_t timeout_ms) {
  const auto address = posix::ParseAddress(ip);
  if (!address) return false;
  // One deadline serves both attempts, so falling back to the raw socket does not add to the
  // caller's wait.
  const posix::Deadline deadline(timeout_ms);
  posix::EchoOutcome outcome = posix::EchoByDatagramUntil(*address, deadline);
  // Only a socket that could not be opened leads to the second attempt; an echo without an answer
  // is final.
  if (outcome == posix::EchoOutcome::kUnavailable) {
    outcome = posix::EchoByRawUntil(*address, deadline);
  }
  return outcome == posix::EchoOutcome::kReply;
}

}  // namespace backend
}  // namespace nvx::platform
