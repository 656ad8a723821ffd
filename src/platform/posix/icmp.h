// The ICMP echo behind Ping, by way of each kind of socket Linux offers.
#pragma once

#include <cstdint>
#include <string>

namespace nvx::platform::posix {

enum class EchoOutcome {
  kReply,        // an echo reply came in time
  kNoReply,      // the echo went out (or could not) and nothing answered in time
  kUnavailable,  // this kind of socket may not be opened here
};

// An unprivileged ICMP datagram socket (net.ipv4.ping_group_range).
EchoOutcome EchoByDatagram(const std::string& ip, uint32_t timeout_ms);
// A raw socket (root or CAP_NET_RAW).
EchoOutcome EchoByRaw(const std::string& ip, uint32_t timeout_ms);

}  // namespace nvx::platform::posix
