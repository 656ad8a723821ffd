// Each fault trigger of the simulator does what it says, on the frames it names.
#include <gtest/gtest.h>

#include "raw_link.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// Two distinct clear-records frames (they differ in their index).
const Bytes kFrameA = Command(1, 0x30, 1, 1);
const Bytes kFrameB = Command(1, 0x30, 2, 1);
const Bytes kVersion = Command(1, 0x2C, 1, 1);

uint8_t StatusOf(const std::string& reply) { return Decode(reply).at(4); }
uint16_t IndexOf(const std::string& reply) {
  const Bytes b = Decode(reply);
  return static_cast<uint16_t>(b.at(5) << 8 | b.at(6));
}

struct StatusCase {
  const char* name;
  const char* address;
  std::vector<std::string> args;
  std::vector<Bytes> frames;  // sent one after another, each awaiting its reply
  std::vector<int> statuses;  // of the replies, in order
};

class SimStatusFaults : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SimStatusFaults, HitTheFramesTheyName) {
  const StatusCase& c = GetParam();
  SimProcess sim = SimProcess::Tcp(c.address, c.args);
  RawLink link = RawLink::Tcp(c.address);
  std::vector<int> statuses;
  for (const Bytes& frame : c.frames) {
    link.Send(Frame(frame));
    const std::string reply = link.ReadFrame();
    ASSERT_FALSE(reply.empty()) << "no reply to frame " << statuses.size() + 1;
    EXPECT_TRUE(SumOk(Decode(reply)));
    statuses.push_back(StatusOf(reply));
  }
  EXPECT_EQ(statuses, c.statuses);
  // A refused frame is not executed.
  size_t accepted = 0;
  for (int s : statuses) {
    if (s == 0) ++accepted;
  }
  const SimStore store = sim.Store();
  EXPECT_EQ(store.Of(0x30).accepted + store.Of(0x2C).accepted, accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimStatusFaults,
                         ::testing::Values(StatusCase{"refused_twice_then_accepted",
                                                      "127.10.2.1",
                                                      {"--fault", "refuse:status=3,count=2"},
                                                      {kFrameA, kFrameA, kFrameA, kFrameB, kFrameB,
                                                       kFrameB},
                                                      {3, 3, 0, 3, 3, 0}},
                                           StatusCase{"refused_always",
                                                      "127.10.2.2",
                                                      {"--fault", "refuse"},
                                                      {kFrameA, kFrameA, kFrameA},
                                                      {3, 3, 3}},
                                           StatusCase{"only_the_named_command",
                                                      "127.10.2.3",
                                                      {"--fault", "refuse:cmd=0x30,status=5"},
                                                      {kVersion, kFrameA, kVersion, kFrameA},
                                                      {0, 5, 0, 5}},
                                           StatusCase{"only_the_nth_frame",
                                                      "127.10.2.4",
                                                      {"--fault", "refuse:status=4,frame=2"},
                                                      {kFrameA, kFrameA, kFrameA},
                                                      {0, 4, 0}},
                                           StatusCase{"a_range_of_frames",
                                                      "127.10.2.5",
                                                      {"--fault", "refuse:frame=2-3"},
                                                      {kFrameA, kFrameA, kFrameA, kFrameA},
                                                      {0, 3, 3, 0}},
                                           StatusCase{"from_a_frame_on",
                                                      "127.10.2.6",
                                                      {"--fault", "refuse:status=7,frame=3-"},
                                                      {kFrameA, kFrameB, kFrameA, kFrameB},
                                                      {0, 0, 7, 7}},
                                           StatusCase{"first_rule_gives_the_status",
                                                      "127.10.2.7",
                                                      {"--fault", "refuse:status=5,frame=1",
                                                       "--fault", "refuse:status=2"},
                                                      {kFrameA, kFrameA},
                                                      {5, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimFaults, SilentFrameGetsNoAnswerAndIsNotExecuted) {
  SimProcess sim = SimProcess::Tcp("127.10.2.10", {"--fault", "silent:frame=1"});
  RawLink link = RawLink::Tcp("127.10.2.10");
  link.Send(Frame(kFrameA));
  link.Send(Frame(kFrameB));
  // Had the first been answered, its reply would come first.
  EXPECT_EQ(IndexOf(link.ReadFrame()), 2);
  EXPECT_EQ(sim.LogLines().size(), 2u);
  EXPECT_EQ(sim.Store().Of(0x30).accepted, 1u);
}

TEST(SimFaults, LateAnswerComesAfterTheAnswersOfLaterFrames) {
  SimProcess sim = SimProcess::Tcp("127.10.2.11", {"--fault", "late:ms=300,frame=1"});
  RawLink link = RawLink::Tcp("127.10.2.11");
  link.Send(Frame(kFrameA));
  link.Send(Frame(kFrameB));
  EXPECT_EQ(IndexOf(link.ReadFrame()), 2);
  const std::string late = link.ReadFrame();
  EXPECT_EQ(IndexOf(late), 1);
  EXPECT_EQ(StatusOf(late), 0);
  EXPECT_EQ(sim.Store().Of(0x30).accepted, 2u);
}

struct SplitCase {
  const char* name;
  const char* address;
  const char* spec;
  std::vector<size_t> pieces;  // sizes of the pieces of the 20-character reply
};

class SimSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SimSplit, SendsTheReplyInPieces) {
  // The gap is long against the time a read takes, so that each piece is read alone.
  SimProcess sim = SimProcess::Tcp(GetParam().address, {"--fault", GetParam().spec});
  RawLink link = RawLink::Tcp(GetParam().address);
  link.Send(Frame(kFrameA));
  std::string reply;
  std::vector<size_t> pieces;
  while (reply.size() < 20) {
    const std::string piece = link.ReadSome();
    ASSERT_FALSE(piece.empty()) << "after " << reply.size() << " bytes; " << sim.Stderr();
    pieces.push_back(piece.size());
    reply += piece;
  }
  EXPECT_EQ(pieces, GetParam().pieces);
  EXPECT_EQ(ToHex(Decode(reply)), ToHex(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimSplit,
    ::testing::Values(
        SplitCase{"even_pieces", "127.10.2.12", "split:bytes=6,gap=150", {6, 6, 6, 2}},
        SplitCase{"stx_and_etx_alone", "127.10.2.13", "split:sizes=1+18,gap=150", {1, 18, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimFaults, StrayBytesComeBeforeTheReply) {
  SimProcess sim = SimProcess::Tcp(
      "127.10.2.14", {"--fault", "stray:text=xy,frame=1", "--fault", "stray:hex=000D,frame=2"});
  RawLink link = RawLink::Tcp("127.10.2.14");
  const std::string good = Frame(WithSum(FromHex("00 00 01 01 00 00 01 01")));
  link.Send(Frame(kFrameA));
  EXPECT_EQ(link.ReadFrame(), "xy" + good);
  link.Send(Frame(kFrameA));
  EXPECT_EQ(link.ReadFrame(), std::string("\0\r", 2) + good);
}

TEST(SimFaults, TrailingBytesFollowTheReply) {
  SimProcess sim = SimProcess::Tcp("127.10.2.15", {"--fault", "trail:text=zz"});
  RawLink link = RawLink::Tcp("127.10.2.15");
  link.Send(Frame(kFrameA));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
  EXPECT_EQ(link.ReadSome(), "zz");
}

TEST(SimFaults, BrokenChecksumIsOneOff) {
  SimProcess sim = SimProcess::Tcp("127.10.2.16", {"--fault", "badsum"});
  RawLink link = RawLink::Tcp("127.10.2.16");
  link.Send(Frame(kFrameA));
  const Bytes reply = Decode(link.ReadFrame());
  EXPECT_FALSE(SumOk(reply));
  Bytes body(reply.begin(), reply.end() - 1);
  EXPECT_EQ(reply.back(), static_cast<uint8_t>(Sum(body) + 1));
  EXPECT_EQ(ToHex(body), "00 00 01 01 00 00 01 01");
}

TEST(SimFaults, ShortReplyKeepsItsFirstBytesAndARightChecksum) {
  SimProcess sim = SimProcess::Tcp("127.10.2.17", {"--fault", "short:bytes=8,cmd=0x2C"});
  RawLink link = RawLink::Tcp("127.10.2.17");
  link.Send(Frame(kVersion));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
}

TEST(SimFaults, CloseEndsTheConnectionInsteadOfAnswering) {
  SimProcess sim = SimProcess::Tcp("127.10.2.18", {"--fault", "close:frame=1"});
  {
    RawLink link = RawLink::Tcp("127.10.2.18");
    link.Send(Frame(kFrameA));
    EXPECT_TRUE(link.WaitClosed());
  }
  EXPECT_EQ(sim.Store().Of(0x30).accepted, 0u);
  // The next connection is served.
  RawLink again = RawLink::Tcp("127.10.2.18");
  again.Send(Frame(kFrameA));
  EXPECT_EQ(StatusOf(again.ReadFrame()), 0);
}

TEST(SimFaults, FaultsCombineOnOneReply) {
  SimProcess sim = SimProcess::Tcp("127.10.2.19", {"--fault", "refuse:count=1", "--fault",
                                                   "stray:text=!!", "--fault", "late:ms=50"});
  RawLink link = RawLink::Tcp("127.10.2.19");
  link.Send(Frame(kFrameA));
  EXPECT_EQ(link.ReadFrame(), "!!" + Frame(WithSum(FromHex("00 00 01 01 03 00 01 01"))));
  link.Send(Frame(kFrameA));
  EXPECT_EQ(link.ReadFrame(), "!!" + Frame(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
}

}  // namespace
}  // namespace nvx::test
