// The TCP client against real sockets on loopback addresses 127.11.1.x.
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "platform/backend.h"
#include "test_util.h"

namespace nvx::test {
namespace {

using namespace platform_helpers;

using platform::TcpOpenError;
using platform::Transport;
namespace backend = platform::backend;

constexpr uint16_t kPort = platform::kScalePort;
constexpr uint32_t kTimeoutMs = platform::kConnectTimeoutMs;

// A connected pair: the library's end and the peer's (the scale's) end.
struct Connection {
  std::unique_ptr<Transport> link;
  UniqueFd peer;
};

Connection Connect(Listener& listener, const std::string& ip) {
  Connection c;
  platform::TcpOpenResult opened = backend::ConnectTcp(ip, kPort, kTimeoutMs);
  EXPECT_EQ(opened.error, TcpOpenError::kNone);
  c.link = std::move(opened.link);
  c.peer = listener.Accept();
  EXPECT_TRUE(c.link != nullptr && c.peer.valid());
  return c;
}

// Receives until `out` holds n bytes, waiting between tries.
void ReceiveAtLeast(Transport& link, std::string& out, std::size_t n) {
  for (int round = 0; round < 100000 && out.size() < n; ++round) {
    link.WaitReadable(kHangGuardMs);
    ASSERT_TRUE(link.Receive(out));
  }
}

TEST(TcpLinkTest, CarriesBytesBothWaysAndAppendsWhatArrives) {
  Listener listener("127.11.1.1", kPort);
  ASSERT_TRUE(listener.ok());
  Connection c = Connect(listener, "127.11.1.1");
  ASSERT_TRUE(c.link);

  const std::string frame =
      "\x02"
      "00000101030000010101030C"
      "\x03";
  ASSERT_TRUE(c.link->Send(frame));
  EXPECT_EQ(ReadExactly(c.peer.get(), frame.size()), frame);

  // Every byte value passes, and Receive appends to what is there already.
  ASSERT_TRUE(WriteAll(c.peer.get(), AllByteValues()));
  std::string out = "kept";
  ReceiveAtLeast(*c.link, out, 4 + 256);
  EXPECT_EQ(out, "kept" + AllByteValues());
}

TEST(TcpLinkTest, LargeTransfersArriveWholeAndInOrder) {
  Listener listener("127.11.1.2", kPort);
  ASSERT_TRUE(listener.ok());
  Connection c = Connect(listener, "127.11.1.2");
  ASSERT_TRUE(c.link);

  // More than the socket buffers hold, so a send goes out in several parts.
  std::string big(4 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  std::string at_peer;
  std::thread reader([&] { at_peer = ReadExactly(c.peer.get(), big.size()); });
  const bool sent = c.link->Send(big);
  reader.join();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(at_peer == big);

  // More than one Receive takes at a time.
  std::thread writer([&] { WriteAll(c.peer.get(), big); });
  std::string out;
  ReceiveAtLeast(*c.link, out, big.size());
  writer.join();
  EXPECT_TRUE(out == big);
}

TEST(TcpLinkTest, NothingListeningFailsAtOnce) {
  const platform::TcpOpenResult opened = backend::ConnectTcp("127.11.1.3", kPort, kTimeoutMs);
  EXPECT_EQ(opened.error, TcpOpenError::kRaised);
  EXPECT_EQ(opened.link, nullptr);
}

// The address text as Windows reads it: each of the first texts names
// 127.0.0.1 there, and none of the others names anything.
TEST(TcpLinkTest, ReadsTheAddressTextAsWindowsDoes) {
  Listener listener("127.0.0.1", kPort);
  ASSERT_TRUE(listener.ok());
  const std::string reaching[] = {"127.0.0.1",  "127.1",        "2130706433", "0x7f.0.0.1",
                                  "0177.0.0.1", "127.000.0.01", "127.0.0.1 ", "127.0.0.1\tjunk"};
  for (const std::string& text : reaching) {
    platform::TcpOpenResult opened = backend::ConnectTcp(text, kPort, kTimeoutMs);
    EXPECT_EQ(opened.error, TcpOpenError::kNone) << "'" << text << "'";
    EXPECT_TRUE(opened.link != nullptr && listener.Accept().valid()) << "'" << text << "'";
  }
  // 0.0.0.0 would reach this computer on Linux; Windows refuses it.
  const std::string refused[] = {
      "",        "localhost",      " 127.0.0.1",  "127.0.0.1.5", std::string("127.0.0.1\0junk", 14),
      "::1",     "127.0.0.256",    "0x7f.0.0.1x", " ",           "0",
      "0.0.0.0", "255.255.255.255"};
  for (const std::string& text : refused) {
    const platform::TcpOpenResult opened = backend::ConnectTcp(text, kPort, kTimeoutMs);
    EXPECT_EQ(opened.error, TcpOpenError::kRaised) << "'" << text << "'";
    EXPECT_EQ(opened.link, nullptr) << "'" << text << "'";
  }
}

TEST(TcpLinkTest, ConnectIsBoundedWhenTheScaleDoesNotAnswer) {
  // A listener whose queue is full drops further connection requests unanswered.
  Listener listener("127.11.1.5", kPort, 0);
  ASSERT_TRUE(listener.ok());
  std::vector<std::unique_ptr<Transport>> queued;
  bool timed_out = false;
  for (int i = 0; i < 16 && !timed_out; ++i) {
    platform::TcpOpenResult opened = backend::ConnectTcp("127.11.1.5", kPort, 300);
    if (opened.error == TcpOpenError::kRaised) {
      EXPECT_EQ(opened.link, nullptr);
      timed_out = true;
    } else {
      ASSERT_EQ(opened.error, TcpOpenError::kNone);
      queued.push_back(std::move(opened.link));
    }
  }
  EXPECT_TRUE(timed_out);
  EXPECT_FALSE(queued.empty());  // the listener was there all along
}

TEST(TcpLinkTest, PeerCloseEndsTheLinkAfterItsLastBytes) {
  Listener listener("127.11.1.6", kPort);
  ASSERT_TRUE(listener.ok());
  Connection c = Connect(listener, "127.11.1.6");
  ASSERT_TRUE(c.link);

  ASSERT_TRUE(WriteAll(c.peer.get(), "bye"));
  c.peer.Reset();
  std::string out;
  bool alive = true;
  for (int round = 0; round < 1000 && alive; ++round) {
    c.link->WaitReadable(kHangGuardMs);
    alive = c.link->Receive(out);
  }
  EXPECT_FALSE(alive);
  EXPECT_EQ(out, "bye");
  EXPECT_FALSE(c.link->Receive(out));  // and it stays ended
}

TEST(TcpLinkTest, ResetByPeerFailsReceiveAndSendWithoutSignal) {
  Listener listener("127.11.1.7", kPort);
  ASSERT_TRUE(listener.ok());
  Connection c = Connect(listener, "127.11.1.7");
  ASSERT_TRUE(c.link);

  const linger abort_on_close{1, 0};
  ::setsockopt(c.peer.get(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  c.peer.Reset();
  c.link->WaitReadable(kHangGuardMs);
  std::string out;
  EXPECT_FALSE(c.link->Receive(out));
  // A write to a reset connection raises SIGPIPE unless asked not to; the
  // process must live on and see false.
  EXPECT_FALSE(
      c.link->Send("\x02"
                   "0000"
                   "\x03"));
}

TEST(TcpLinkTest, DiscardPendingDropsOnlyWhatHasArrived) {
  Listener listener("127.11.1.8", kPort);
  ASSERT_TRUE(listener.ok());
  Connection c = Connect(listener, "127.11.1.8");
  ASSERT_TRUE(c.link);

  ASSERT_TRUE(WriteAll(c.peer.get(), "stale"));
  c.link->WaitReadable(kHangGuardMs);
  c.link->DiscardPending();
  std::string out;
  EXPECT_TRUE(c.link->Receive(out));
  EXPECT_EQ(out, "");

  ASSERT_TRUE(WriteAll(c.peer.get(), "fresh"));
  ReceiveAtLeast(*c.link, out, 5);
  EXPECT_EQ(out, "fresh");

  // The end of the connection is not discarded with the bytes before it.
  ASSERT_TRUE(WriteAll(c.peer.get(), "last"));
  c.peer.Reset();
  c.link->WaitReadable(kHangGuardMs);
  c.link->DiscardPending();
  out.clear();
  EXPECT_FALSE(c.link->Receive(out));
  EXPECT_EQ(out, "");
}

TEST(TcpLinkTest, ReceiveAndWaitReadableReturnWithoutData) {
  Listener listener("127.11.1.9", kPort);
  ASSERT_TRUE(listener.ok());
  Connection c = Connect(listener, "127.11.1.9");
  ASSERT_TRUE(c.link);

  std::string out = "x";
  EXPECT_TRUE(c.link->Receive(out));  // nothing has arrived: it does not wait
  EXPECT_EQ(out, "x");
  c.link->WaitReadable(20);  // returns when its time is up
  c.link->WaitReadable(0);

  // With bytes waiting, even the longest time-out returns at once.
  ASSERT_TRUE(WriteAll(c.peer.get(), "y"));
  c.link->WaitReadable(UINT32_MAX);
  EXPECT_TRUE(c.link->Receive(out));
  EXPECT_EQ(out, "xy");
}

TEST(TcpLinkTest, LeavesNoDescriptorBehindAndNoneToChildren) {
  Listener listener("127.11.1.10", kPort);
  ASSERT_TRUE(listener.ok());
  const auto before = OpenDescriptors();
  const int count = OpenFdCount();

  Connection c = Connect(listener, "127.11.1.10");
  ASSERT_TRUE(c.link);
  int new_sockets = 0;
  for (const auto& [fd, target] : OpenDescriptors()) {
    bool old = false;
    for (const auto& [old_fd, old_target] : before) old = old || old_fd == fd;
    if (old || fd == c.peer.get() || target.rfind("socket:", 0) != 0) continue;
    ++new_sockets;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "socket " << fd << " passes to children";
  }
  EXPECT_EQ(new_sockets, 1);
  c = Connection();
  EXPECT_EQ(OpenFdCount(), count);

  // Nor on the ways that fail.
  EXPECT_EQ(backend::ConnectTcp("127.11.1.11", kPort, kTimeoutMs).error, TcpOpenError::kRaised);
  EXPECT_EQ(backend::ConnectTcp("127.11.1.256", kPort, kTimeoutMs).error, TcpOpenError::kRaised);
  EXPECT_EQ(OpenFdCount(), count);
}

}  // namespace
}  // namespace nvx::test
