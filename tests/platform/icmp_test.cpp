// The ICMP echo to real loopback addresses, and, inside a network namespace of
// the test's own, to a stack that does not answer.
#include <fstream>

#include "platform/backend.h"
#include "platform/posix/posix.h"
#include "test_util.h"

namespace nvx::test {
namespace {

using namespace platform_helpers;

using platform::posix::EchoByDatagram;
using platform::posix::EchoByRaw;
using platform::posix::EchoOutcome;
namespace backend = platform::backend;

constexpr uint32_t kEchoMs = platform::kEchoTimeoutMs;

}  // namespace
}  // namespace nvx::test

namespace nvx::platform::posix {
// Names the outcome in failure messages.
inline void PrintTo(EchoOutcome outcome, std::ostream* os) {
  *os << (outcome == EchoOutcome::kReply     ? "kReply"
          : outcome == EchoOutcome::kNoReply ? "kNoReply"
                                             : "kUnavailable");
}
}  // namespace nvx::platform::posix

namespace nvx::test {
namespace {

bool WriteSysctl(const std::string& name, const std::string& value) {
  std::ofstream file("/proc/sys/net/ipv4/" + name);
  file << value << "\n";
  file.close();
  return static_cast<bool>(file);
}

TEST(IcmpEchoTest, LoopbackAnswers) {
  if (!IcmpPermitted()) {
    GTEST_SKIP() << "ICMP needs root, CAP_NET_RAW or net.ipv4.ping_group_range";
  }
  const int count = OpenFdCount();
  EXPECT_TRUE(backend::Ping("127.11.3.1", kEchoMs));
  if (MayOpenIcmp(SOCK_RAW)) {
    EXPECT_EQ(EchoByRaw("127.11.3.2", kEchoMs), EchoOutcome::kReply);
  }
  if (MayOpenIcmp(SOCK_DGRAM)) {
    EXPECT_EQ(EchoByDatagram("127.11.3.3", kEchoMs), EchoOutcome::kReply);
  }
  EXPECT_EQ(OpenFdCount(), count);
}

// The address text as Windows reads it: the first texts name loopback
// addresses, which answer; the others name nothing, and no echo goes out.
TEST(IcmpEchoTest, ReadsTheAddressTextAsWindowsDoes) {
  const int count = OpenFdCount();
  if (IcmpPermitted()) {
    for (const std::string text : {"127.11.003.004", "127.11.0x3.5 ", "127.1", "0x7f000001"}) {
      EXPECT_TRUE(backend::Ping(text, kEchoMs)) << "'" << text << "'";
    }
  }
  const std::string texts[] = {
      "",        "localhost",      " 127.0.0.1", std::string("127.0.0.1\0junk", 14),
      "::1",     "127.0.0.1.5",    "127.0.0.1x", " ",
      "0.0.0.0", "255.255.255.255"};
  for (const std::string& text : texts) {
    EXPECT_FALSE(backend::Ping(text, kEchoMs)) << "'" << text << "'";
  }
  EXPECT_EQ(OpenFdCount(), count);
}

// Both kinds of socket inside a namespace where datagram echoes are allowed:
// answered while the stack answers, false after the time-out once it ignores
// echoes, false at once where no route leads.
TEST(IcmpEchoTest, UnansweredEchoGivesFalse) {
  NVX_RUN_IN_OWN_NETNS();
  ASSERT_TRUE(WriteSysctl("ping_group_range", "0 2147483647"));
  ASSERT_TRUE(WriteSysctl("icmp_echo_ignore_all", "0"));
  const int count = OpenFdCount();
  EXPECT_EQ(EchoByDatagram("127.0.0.1", kEchoMs), EchoOutcome::kReply);
  EXPECT_EQ(EchoByRaw("127.0.0.1", kEchoMs), EchoOutcome::kReply);
  EXPECT_TRUE(backend::Ping("127.0.0.1", kEchoMs));

  ASSERT_TRUE(WriteSysctl("icmp_echo_ignore_all", "1"));
  EXPECT_EQ(EchoByDatagram("127.0.0.1", kEchoMs), EchoOutcome::kNoReply);
  EXPECT_EQ(EchoByRaw("127.0.0.1", kEchoMs), EchoOutcome::kNoReply);
  EXPECT_FALSE(backend::Ping("127.0.0.1", kEchoMs));

  EXPECT_EQ(EchoByDatagram("10.11.12.13", kEchoMs), EchoOutcome::kNoReply);
  EXPECT_EQ(EchoByRaw("10.11.12.13", kEchoMs), EchoOutcome::kNoReply);
  EXPECT_FALSE(backend::Ping("10.11.12.13", kEchoMs));
  EXPECT_EQ(OpenFdCount(), count);
}

// Where datagram echoes are not allowed, the raw socket takes over.
TEST(IcmpEchoTest, FallsBackToRawWhenDatagramEchoIsNotAllowed) {
  NVX_RUN_IN_OWN_NETNS();
  ASSERT_TRUE(WriteSysctl("ping_group_range", "1 0"));
  ASSERT_TRUE(WriteSysctl("icmp_echo_ignore_all", "0"));
  EXPECT_EQ(EchoByDatagram("127.0.0.1", kEchoMs), EchoOutcome::kUnavailable);
  EXPECT_TRUE(backend::Ping("127.0.0.1", kEchoMs));
}

}  // namespace
}  // namespace nvx::test
