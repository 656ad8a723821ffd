// Each fault trigger of the simulator does what it says, on the frames it names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "raw_link.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// Two distinct clear-records frames (they differ in their index).
const Bytes kFrameA = Command(1, sim::CmdClearRecords, 1, 1);
// The replies repeat the index in bytes 5 and 6, so frames A, B and C give 1, 2 and 3 and the
// order of the answers can be read from them.
const Bytes kFrameB = Command(1, sim::CmdClearRecords, 2, 1);
const Bytes kFrameC = Command(1, sim::CmdClearRecords, 3, 1);
const Bytes kVersion = Command(1, sim::CmdVersion, 1, 1);

// The wire characters of a reply from its logical bytes before the checksum.
std::string Reply(const std::string& body_hex) { return FrameOf(FromHex(body_hex)); }

// Byte 4 of a reply holds the status. The checked access makes a reply that is too short fail the
// test instead of reading past its end.
uint8_t StatusOf(const std::string& reply) { return Decode(reply).at(4); }
// The high byte comes first: 00 02 gives 2, and 01 02 would give 258.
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

// Stateless fixture; each case has its own simulator and loopback address, so frame numbers and
// counts start afresh.
class SimStatusFaults : public ::testing::TestWithParam<StatusCase> {};

// Sends the frames in strict turn, each after the reply to the one before, so the statuses line up
// with the frames by position.
TEST_P(SimStatusFaults, HitTheFramesTheyName) {
  const StatusCase& c = GetParam();
  SimProcess sim = SimProcess::Tcp(c.address, c.args);
  RawLink link = RawLink::Tcp(c.address);
  std::vector<int> statuses;
  for (const Bytes& frame : c.frames) {
    link.Send(FrameAsGiven(frame));
    const std::string reply = link.ReadFrame();
    // Stops the test here, since an empty reply has no status to read. The number shown counts
    // from 1, as the frame numbers of the fault rules do.
    ASSERT_FALSE(reply.empty()) << "no reply to frame " << statuses.size() + 1;
    // A refusal is still a well-formed reply with a right checksum.
    EXPECT_TRUE(SumOk(Decode(reply)));
    statuses.push_back(StatusOf(reply));
  }
  EXPECT_EQ(statuses, c.statuses);
  // A refused frame is not executed.
  size_t accepted = 0;
  // Counts the replies with status 0 as seen on the wire. The store must agree, so a frame that
  // was executed but refused, or the reverse, would show up.
  for (int s : statuses) {
    if (s == 0) ++accepted;
  }
  // One snapshot serves both counts. They are added because some cases mix version and clear
  // frames.
  const SimStore store = sim.Store();
  EXPECT_EQ(store.Of(sim::CmdClearRecords).accepted + store.Of(sim::CmdVersion).accepted, accepted);
}

// A count applies to each distinct frame: with count=2, A is refused twice and accepted, and then
// B again gets two refusals. Frame numbers run over all receipts instead: in A, B, A, B the rule
// "frame=3-" hits the second A and the second B. Ranges include both ends, the status is 3 unless
// given, and when several refuse rules match, the first one sets the status.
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
  link.Send(FrameAsGiven(kFrameA));
  link.Send(FrameAsGiven(kFrameB));
  // Had the first been answered, its reply would come first.
  EXPECT_EQ(IndexOf(link.ReadFrame()), 2);
  // Both receipts are logged, but only the second frame is executed.
  EXPECT_EQ(sim.LogLines().size(), 2u);
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 1u);
}

// A delay holds back only its own reply and not the connection: B is answered during the 300 ms
// that A waits. The late frame is still executed, so two are accepted.
TEST(SimFaults, LateAnswerComesAfterTheAnswersOfLaterFrames) {
  SimProcess sim = SimProcess::Tcp("127.10.2.11", {"--fault", "late:ms=300,frame=1"});
  RawLink link = RawLink::Tcp("127.10.2.11");
  link.Send(FrameAsGiven(kFrameA));
  link.Send(FrameAsGiven(kFrameB));
  EXPECT_EQ(IndexOf(link.ReadFrame()), 2);
  const std::string late = link.ReadFrame();
  EXPECT_EQ(IndexOf(late), 1);
  EXPECT_EQ(StatusOf(late), 0);
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 2u);
}

// The reply is eight bytes and a checksum, at two characters a byte, between STX and ETX: 9 x 2 +
// 2 = 20.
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
  link.Send(FrameAsGiven(kFrameA));
  std::string reply;
  std::vector<size_t> pieces;
  // Counts characters instead of looking for the ETX, because the sizes of the single reads are
  // what is being tested.
  while (reply.size() < 20) {
    const std::string piece = link.ReadSome();
    // An empty read adds nothing to the reply, so without this stop the loop might never end.
    ASSERT_FALSE(piece.empty()) << "after " << reply.size() << " bytes; " << sim.Stderr();
    pieces.push_back(piece.size());
    reply += piece;
  }
  EXPECT_EQ(pieces, GetParam().pieces);
  EXPECT_EQ(ToHex(Decode(reply)), ToHex(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
}

// Whatever the given sizes do not cover goes out as the last piece: 20 - 3 x 6 leaves 2, and 20 -
// 1 - 18 leaves 1.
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
  const std::string good = FrameOf(FromHex("00 00 01 01 00 00 01 01"));
  link.Send(FrameAsGiven(kFrameA));
  // ReadFrame hands over the bytes in front of the STX too, so the stray ones can be compared
  // together with the reply.
  EXPECT_EQ(link.ReadFrame(), "xy" + good);
  link.Send(FrameAsGiven(kFrameA));
  // The length is given because the string starts with a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(link.ReadFrame(), std::string("\0\r", 2) + good);
}

TEST(SimFaults, TrailingBytesFollowTheReply) {
  SimProcess sim = SimProcess::Tcp("127.10.2.15", {"--fault", "trail:text=zz"});
  RawLink link = RawLink::Tcp("127.10.2.15");
  link.Send(FrameAsGiven(kFrameA));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
  // ReadFrame stops at the ETX, which leaves the trailing bytes for this read.
  EXPECT_EQ(link.ReadSome(), "zz");
}

TEST(SimFaults, BrokenChecksumIsOneOff) {
  SimProcess sim = SimProcess::Tcp("127.10.2.16", {"--fault", "badsum"});
  RawLink link = RawLink::Tcp("127.10.2.16");
  link.Send(FrameAsGiven(kFrameA));
  const Bytes reply = Decode(link.ReadFrame());
  EXPECT_FALSE(SumOk(reply));
  // Everything but the last byte, so that the right checksum can be worked out afresh.
  Bytes body(reply.begin(), reply.end() - 1);
  // The sum is an int, so it is cut back to a byte before comparing: FB becomes FC, and FF would
  // wrap to 00.
  EXPECT_EQ(reply.back(), static_cast<uint8_t>(Checksum(body) + 1));
  EXPECT_EQ(ToHex(body), "00 00 01 01 00 00 01 01");
}

// The version reply is cut to its eight header bytes and the checksum is then made for what is
// left, so only the length tells that something is missing.
TEST(SimFaults, ShortReplyKeepsItsFirstBytesAndARightChecksum) {
  SimProcess sim = SimProcess::Tcp("127.10.2.17", {"--fault", "short:bytes=8,cmd=0x2C"});
  RawLink link = RawLink::Tcp("127.10.2.17");
  link.Send(FrameAsGiven(kVersion));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
}

TEST(SimFaults, CloseEndsTheConnectionInsteadOfAnswering) {
  SimProcess sim = SimProcess::Tcp("127.10.2.18", {"--fault", "close:frame=1"});
  {
    // Scoped, so that this link is gone before the next one connects.
    RawLink link = RawLink::Tcp("127.10.2.18");
    link.Send(FrameAsGiven(kFrameA));
    EXPECT_TRUE(link.WaitClosed());
  }
  // The frame that triggers the close is dropped without being executed.
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 0u);
  // The next connection is served.
  RawLink again = RawLink::Tcp("127.10.2.18");
  // Frame numbers go on across connections: this is the same frame content, but the second
  // receipt, so the rule for frame 1 no longer applies.
  again.Send(FrameAsGiven(kFrameA));
  EXPECT_EQ(StatusOf(again.ReadFrame()), 0);
}

// The refusal is used up by the first receipt, while the stray bytes and the delay have no limit
// and also apply to the second. The two replies therefore differ only in status and checksum.
TEST(SimFaults, FaultsCombineOnOneReply) {
  SimProcess sim = SimProcess::Tcp("127.10.2.19", {"--fault", "refuse:count=1", "--fault",
                                                   "stray:text=!!", "--fault", "late:ms=50"});
  RawLink link = RawLink::Tcp("127.10.2.19");
  link.Send(FrameAsGiven(kFrameA));
  EXPECT_EQ(link.ReadFrame(), "!!" + FrameOf(FromHex("00 00 01 01 03 00 01 01")));
  link.Send(FrameAsGiven(kFrameA));
  EXPECT_EQ(link.ReadFrame(), "!!" + FrameOf(FromHex("00 00 01 01 00 00 01 01")));
}

struct ShortCase {
  const char* name;
  const char* address;
  const char* spec;
  // A string and not a char pointer, since most rows build it with Reply, checksum and framing
  // included.
  std::string reply;  // the whole answer to the version query
};

class SimShort : public ::testing::TestWithParam<ShortCase> {};

// The checksum always covers just the bytes that were kept. With none kept the sum is 0 and the
// checksum FF, and since a half-byte travels as 0x30 plus its value, both digits are 0x3F, a
// question mark. A limit of 40 is beyond the 16 bytes of the reply and changes nothing.
TEST_P(SimShort, KeepsAsManyBytesAsAskedEvenNone) {
  SimProcess sim = SimProcess::Tcp(GetParam().address, {"--fault", GetParam().spec});
  RawLink link = RawLink::Tcp(GetParam().address);
  link.Send(FrameAsGiven(kVersion));
  EXPECT_EQ(link.ReadFrame(), GetParam().reply);
}

// The whole reply is 00 00 01 01 00 00 01 01 61 20 31 30 30 20 20 20 ("a 100").
INSTANTIATE_TEST_SUITE_P(
    Cases, SimShort,
    ::testing::Values(ShortCase{"none", "127.10.5.1", "short:bytes=0", "\x02??\x03"},
                      ShortCase{"one", "127.10.5.2", "short:bytes=1", Reply("00")},
                      ShortCase{"to_the_status", "127.10.5.3", "short:bytes=5",
                                Reply("00 00 01 01 00")},
                      ShortCase{"into_the_text", "127.10.5.4", "short:bytes=12",
                                Reply("00 00 01 01 00 00 01 01 61 20 31 30")},
                      ShortCase{"longer_than_the_reply", "127.10.5.5", "short:bytes=40",
                                Reply("00 00 01 01 00 00 01 01 61 20 31 30 30 20 20 20")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimFaults, LateAboveThreeSecondsKeepsItsOwnDelay) {
  // Were delays cut at 3 s, the first two would be due together and leave in
  // the order they came.
  SimProcess sim = SimProcess::Tcp(
      "127.10.5.6", {"--fault", "late:ms=3400,frame=1", "--fault", "late:ms=3200,frame=2"});
  RawLink link = RawLink::Tcp("127.10.5.6");
  const auto start = std::chrono::steady_clock::now();
  link.Send(FrameAsGiven(kFrameA));
  link.Send(FrameAsGiven(kFrameB));
  link.Send(FrameAsGiven(kFrameC));
  // C has no delay and comes first; B is due after 3200 ms and A after 3400 ms, so the replies
  // arrive in the reverse order of sending.
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 03 01"));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 02 01"));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 01 01"));
  // The time is only printed. The check rests on the order of the replies and not on a measured
  // duration.
  std::printf("late:ms=3400 answered after %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 3u);
}

struct AgainCase {
  const char* name;
  const char* address;
  std::vector<std::string> args;
  std::vector<std::string> replies;  // to the first frame, as they come
  // The final count in the store is one higher, because the test also sends a second frame that no
  // rule names.
  uint32_t accepted;                 // of that frame
};

// Stateless fixture; the rules of its cases name frame 1 only, so that the frame sent afterwards
// is answered normally.
class SimAgain : public ::testing::TestWithParam<AgainCase> {};

// Reads the expected replies one by one and then uses another frame as a marker: a surplus reply
// to the first would arrive in place of the marker's answer.
TEST_P(SimAgain, AnswersOneReceiptTwice) {
  const AgainCase& c = GetParam();
  SimProcess sim = SimProcess::Tcp(c.address, c.args);
  RawLink link = RawLink::Tcp(c.address);
  link.Send(FrameAsGiven(kFrameA));
  for (const std::string& reply : c.replies) EXPECT_EQ(link.ReadFrame(), reply);
  // Nothing more comes for it: the next answer is the next frame's.
  link.Send(FrameAsGiven(kFrameB));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 02 01"));
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, c.accepted + 1);
}

// The second reply repeats the status of the first unless the rule gives its own. The frame is
// executed once if either reply says 0, in whichever order, and not at all if both refuse. Stray
// bytes and the broken checksum, FC for FB, affect the first reply only; the second is whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimAgain,
    ::testing::Values(
        AgainCase{"the_same_reply_twice_executed_once",
                  "127.10.5.10",
                  {"--fault", "again:frame=1"},
                  {Reply("00 00 01 01 00 00 01 01"), Reply("00 00 01 01 00 00 01 01")},
                  1},
        AgainCase{"refused_then_accepted",
                  "127.10.5.11",
                  {"--fault", "refuse:frame=1", "--fault", "again:status=0,frame=1"},
                  {Reply("00 00 01 01 03 00 01 01"), Reply("00 00 01 01 00 00 01 01")},
                  1},
        AgainCase{"accepted_then_refused",
                  "127.10.5.12",
                  {"--fault", "again:status=3,frame=1"},
                  {Reply("00 00 01 01 00 00 01 01"), Reply("00 00 01 01 03 00 01 01")},
                  1},
        AgainCase{"refused_twice",
                  "127.10.5.13",
                  {"--fault", "refuse:status=5,frame=1", "--fault", "again:ms=0,frame=1"},
                  {Reply("00 00 01 01 05 00 01 01"), Reply("00 00 01 01 05 00 01 01")},
                  0},
        AgainCase{"other_faults_touch_the_first_only",
                  "127.10.5.14",
                  {"--fault", "stray:text=!!,frame=1", "--fault", "badsum:frame=1", "--fault",
                   "again:frame=1"},
                  {"!!" + FrameAsGiven(FromHex("00 00 01 01 00 00 01 01 FC")),
                   Reply("00 00 01 01 00 00 01 01")},
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// A is refused at once and its acceptance is due 300 ms later. B is sent in between and answered
// straight away, so index 2 arrives before the second answer for index 1. Both frames end up
// accepted.
TEST(SimFaults, SecondReplyLetsTheAnswersOfLaterFramesPass) {
  SimProcess sim = SimProcess::Tcp(
      "127.10.5.15", {"--fault", "refuse:frame=1", "--fault", "again:ms=300,status=0,frame=1"});
  RawLink link = RawLink::Tcp("127.10.5.15");
  link.Send(FrameAsGiven(kFrameA));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 03 00 01 01"));
  link.Send(FrameAsGiven(kFrameB));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 02 01"));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 01 01"));
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 2u);
}

TEST(SimFaults, RefusedUploadAcceptedAgainCarriesItsBlock) {
  SimProcess sim = SimProcess::Tcp("127.10.5.16", {"--upload-endless", "--fault", "refuse:cmd=0x31",
                                                   "--fault", "again:status=0,cmd=0x31"});
  RawLink link = RawLink::Tcp("127.10.5.16");
  // Index 4 comes back in both replies, which ties them to this one request.
  link.Send(FrameAsGiven(Command(1, sim::CmdUpload, 4, 1)));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 03 00 04 01"));
  // The refusal above ends after the eight header bytes; the acceptance carries twelve more. A
  // second reply made by only changing the status of the first would lack them.
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 04 01 00 00 00 04 00 00 00 00 00 00 01 A9"));
  EXPECT_EQ(sim.Store().Of(sim::CmdUpload).accepted, 1u);
}

struct AheadCase {
  const char* name;
  const char* address;
  std::vector<std::string> args;
  std::vector<std::string> pieces;  // of the answer to the clear frame, as they come
};

// Stateless fixture; each case runs one simulator with an ahead rule, some with custom content and
// one together with stray bytes.
class SimAhead : public ::testing::TestWithParam<AheadCase> {};

// The extra frame is by default the reply itself with a checksum one too high, FC for FB. Given
// text or hex is instead put between STX and ETX as it stands, without the two-character coding.
// Stray bytes stay with the real reply and do not move in front of the extra frame.
TEST_P(SimAhead, SendsAMalformedFrameBeforeTheReply) {
  SimProcess sim = SimProcess::Tcp(GetParam().address, GetParam().args);
  RawLink link = RawLink::Tcp(GetParam().address);
  link.Send(FrameAsGiven(kFrameA));
  std::vector<std::string> pieces;
  size_t size = 0;
  // The total length tells when to stop reading, so the loop does not depend on where the reads
  // happen to break.
  for (const std::string& p : GetParam().pieces) size += p.size();
  for (size_t got = 0; got < size;) {
    pieces.push_back(link.ReadSome());
    // Stops on an empty read, which would never bring the count up to the total.
    ASSERT_FALSE(pieces.back().empty()) << "after " << got << " bytes";
    got += pieces.back().size();
  }
  // Compares the pieces as they were read, so content, order and the pause between the two frames
  // are checked at once.
  EXPECT_EQ(pieces, GetParam().pieces);
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 1u);
}

// The gap is long against the time a read takes, so that each piece is read alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimAhead,
    ::testing::Values(AheadCase{"the_reply_with_a_wrong_checksum",
                                "127.10.5.20",
                                {"--fault", "ahead:gap=150"},
                                {FrameAsGiven(FromHex("00 00 01 01 00 00 01 01 FC")),
                                 Reply("00 00 01 01 00 00 01 01")}},
                      AheadCase{"text",
                                "127.10.5.21",
                                {"--fault", "ahead:text=xyz,gap=150"},
                                {"\x02xyz\x03", Reply("00 00 01 01 00 00 01 01")}},
                      AheadCase{"hex",
                                "127.10.5.22",
                                {"--fault", "ahead:hex=3F3F0D,gap=150"},
                                {"\x02??\r\x03", Reply("00 00 01 01 00 00 01 01")}},
                      AheadCase{"stray_bytes_go_with_the_reply",
                                "127.10.5.23",
                                {"--fault", "ahead:gap=150", "--fault", "stray:text=!!"},
                                {FrameAsGiven(FromHex("00 00 01 01 00 00 01 01 FC")),
                                 "!!" + Reply("00 00 01 01 00 00 01 01")}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FloodCase {
  const char* name;
  const char* address;
  const char* spec;
  // The text expected to repeat throughout the flood.
  std::string junk;
  // Whether an STX opens the flood, which makes the junk look like the inside of a frame without
  // an end.
  bool stx;
};

class SimFlood : public ::testing::TestWithParam<FloodCase> {};

// The flood takes the place of the reply to A. ReadFlood has to consume the junk completely,
// because the next read expects the reply to B with nothing in front of it.
TEST_P(SimFlood, StreamsJunkInsteadOfAnsweringThenAnswersAsUsual) {
  const FloodCase& c = GetParam();
  SimProcess sim = SimProcess::Tcp(c.address, {"--fault", c.spec});
  RawLink link = RawLink::Tcp(c.address);
  link.Send(FrameAsGiven(kFrameA));
  // Sent before any of the flood is read, so it has to wait until the simulator reads from the
  // connection again.
  link.Send(FrameAsGiven(kFrameB));
  const FloodSeen seen = ReadFlood(link, c.junk);
  EXPECT_EQ(seen.stx, c.stx);
  // Guards against a flood of nothing, which the other checks would let pass.
  EXPECT_GT(seen.junk_bytes, 0u);
  std::printf("flood over TCP: %.1f MB in %.2f s, %.0f MB/s\n", seen.junk_bytes / 1e6, seen.seconds,
              seen.junk_bytes / 1e6 / seen.seconds);
  // The frame sent during the flood is answered after it, right after the junk.
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 02 01"));
  // The same content as the flooded frame, but the third receipt, so it is answered.
  link.Send(FrameAsGiven(kFrameA));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 01 01"));
  // The flooded frame was not executed.
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 2u);
}

// Both floods last 300 ms and are bound to the first receipt. The second row replaces the default
// junk with its own text and opens it with an STX.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimFlood,
    ::testing::Values(FloodCase{"junk", "127.10.5.30", "flood:ms=300,frame=1", kFloodJunk, false},
                      FloodCase{"a_frame_that_never_ends", "127.10.5.31",
                                "flood:ms=300,stx,text=xyz,frame=1", "xyz", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The flood is set to run for a minute, so the prompt answer on the next connection shows that the
// peer's close cut it short.
TEST(SimFaults, FloodEndsWhenThePeerCloses) {
  SimProcess sim = SimProcess::Tcp("127.10.5.32", {"--fault", "flood:ms=60000,frame=1"});
  {
    RawLink link = RawLink::Tcp("127.10.5.32");
    link.Send(FrameAsGiven(kFrameA));
    // Makes sure that the flood is under way before the link goes out of scope and closes.
    EXPECT_FALSE(link.ReadSome().empty());
  }
  RawLink next = RawLink::Tcp("127.10.5.32");
  // The second receipt of this simulator, so the flood rule no longer matches although the
  // connection is new.
  next.Send(FrameAsGiven(kFrameB));
  EXPECT_EQ(next.ReadFrame(), Reply("00 00 01 01 00 00 02 01"));
  // Writing to a closed peer raises SIGPIPE by default, which would kill the process; the reply
  // above and the exit code 0 show that it lived on and ended in order.
  EXPECT_EQ(sim.Stop(), 0);
}

// The state letter of a process and its CPU time in clock ticks, from /proc.
struct ProcStat {
  // Stays a question mark if the entry cannot be parsed, which the callers then count as not
  // asleep.
  char state = '?';
  long ticks = 0;
};

// Returns the defaults if the text has no closing parenthesis or too few fields, for instance when
// the process is gone.
ProcStat ReadProcStat(pid_t pid) {
  const std::string text = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  ProcStat stat;
  // The program name stands in parentheses and may itself contain spaces and parentheses, so only
  // the last closing one is a firm starting point.
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return stat;
  // Skips the parenthesis and the space after it, so the first field read is the state: "7 (a b) S
  // 1" gives "S" and then "1".
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  std::vector<std::string> f;
  while (fields >> field) f.push_back(field);
  // The state is field 3 of the entry and lands at position 0, so fields 14 and 15 with the CPU
  // times are at 11 and 12. That takes at least 13 fields.
  if (f.size() < 13) return stat;
  stat.state = f[0][0];
  stat.ticks = std::stol(f[11]) + std::stol(f[12]);  // utime + stime
  return stat;
}

// Tells waiting from spinning by sampling the process state: a process blocked in poll shows as S,
// one that retries its writes in a loop mostly as R.
TEST(SimFaults, FloodWaitsInPollWhileThePeerDoesNotRead) {
  SimProcess sim = SimProcess::Tcp("127.10.5.33", {"--fault", "flood:ms=60000,frame=1"});
  // Must stay open for the whole test although nothing is read from it; closing it would end the
  // flood.
  RawLink link = RawLink::Tcp("127.10.5.33");
  link.Send(FrameAsGiven(kFrameA));
  // Once the socket buffers are full, the flood must wait for room, asleep.
  for (int i = 0; i < 500 && ReadProcStat(sim.pid()).state != 'S'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Taken once the process has been seen asleep, or after at most 500 waits of 10 ms, so the CPU
  // time spent filling the buffers is left out of the printed difference.
  const long ticks = ReadProcStat(sim.pid()).ticks;
  int asleep = 0;
  // Twenty looks 10 ms apart cover about 0.2 s, far less than the minute for which the flood is
  // set.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ReadProcStat(sim.pid()).state == 'S') ++asleep;
  }
  std::printf("flood into a peer that does not read: asleep in %d of 20 looks, %ld ticks of CPU\n",
              asleep, ReadProcStat(sim.pid()).ticks - ticks);
  // Up to five looks may catch the process awake, for example while it is briefly scheduled,
  // without failing the test.
  EXPECT_GE(asleep, 15);
  // And a signal still ends it.
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace nvx::test
