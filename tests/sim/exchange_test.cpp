// The simulator's answers to well-formed and damaged frames over TCP.
#include <gtest/gtest.h>

#include "raw_link.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// Byte 4 is the command, bytes 5 and 6 the index. The last byte brings the sum of all bytes to FF:
// 01+01+30+01+01 is 34, and FF-34 is CB.
const Bytes kClearTcp = FromHex("00 00 01 01 30 00 01 01 CB");
const Bytes kVersionTcp = FromHex("00 00 01 01 2C 00 01 01 CF");

// The reply's bytes from a body without its checksum.
std::string Reply(const std::string& body_hex) { return ToHex(WithSum(FromHex(body_hex))); }

// The reply repeats the frame with the status in place of the command, so its sum is 4 and its
// checksum FB. It is written out in full here, independent of the Reply helper.
TEST(SimExchange, ClearRecordsFrameIsAccepted) {
  SimProcess sim = SimProcess::Tcp("127.10.1.1");
  RawLink link = RawLink::Tcp("127.10.1.1");
  link.Send(FrameAsGiven(kClearTcp));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), "00 00 01 01 00 00 01 01 FB");
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>{"00 00 01 01 30 00 01 01 CB"});
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 1u);
}

struct VersionCase {
  const char* name;
  const char* address;
  std::vector<std::string> args;
  const char* reply_body;  // without checksum
};

// The fixture holds no state. Each case starts its own simulator on a loopback address of its own,
// so cases run side by side do not compete for one listening socket.
class SimVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SimVersion, AnswersTheVersionCommand) {
  const std::string address = GetParam().address;
  SimProcess sim = SimProcess::Tcp(address, GetParam().args);
  RawLink link = RawLink::Tcp(address);
  link.Send(FrameAsGiven(kVersionTcp));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), Reply(GetParam().reply_body));
}

// The version text always fills eight bytes after the eight of the header: shorter text is padded
// with spaces, longer text is cut, and the single hex byte 00 is filled up with zeros. A refusal
// has status 3 and carries no text at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimVersion,
    ::testing::Values(
        VersionCase{
            "default_a_100", "127.10.1.11", {}, "00 00 01 01 00 00 01 01 61 20 31 30 30 20 20 20"},
        VersionCase{"kind_and_version",
                    "127.10.1.13",
                    {"--kind", "d", "--version", "201"},
                    "00 00 01 01 00 00 01 01 64 20 32 30 31 20 20 20"},
        VersionCase{"text_padded",
                    "127.10.1.14",
                    {"--version-text", "d20"},
                    "00 00 01 01 00 00 01 01 64 32 30 20 20 20 20 20"},
        VersionCase{"text_cut",
                    "127.10.1.15",
                    {"--version-text", "abcdefghij"},
                    "00 00 01 01 00 00 01 01 61 62 63 64 65 66 67 68"},
        VersionCase{"hex_zeros",
                    "127.10.1.16",
                    {"--version-hex", "00"},
                    "00 00 01 01 00 00 01 01 00 00 00 00 00 00 00 00"},
        VersionCase{"refused", "127.10.1.12", {"--refuse-version"}, "00 00 01 01 03 00 01 01"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimExchange, SilentVersionGetsNoAnswerButOtherCommandsDo) {
  SimProcess sim = SimProcess::Tcp("127.10.1.2", {"--silent-version"});
  RawLink link = RawLink::Tcp("127.10.1.2");
  link.Send(FrameAsGiven(kVersionTcp));
  link.Send(FrameAsGiven(kClearTcp));
  // Had the version frame been answered, its reply would come first.
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), Reply("00 00 01 01 00 00 01 01"));
  // The unanswered frame is logged like the other one, but it does not count as accepted.
  EXPECT_EQ(sim.LogLines().size(), 2u);
  EXPECT_EQ(sim.Store().Of(sim::CmdVersion).accepted, 0u);
}

struct DamagedCase {
  const char* name;
  const char* address;
  std::string frame;       // as sent
  const char* reply_body;  // without checksum
  const char* log_line;
};

// Takes the text by value, so the caller's frame stays whole. Position 0 is the STX; removing one
// character behind it leaves 17 of the 18 digits, which cannot pair up into bytes.
std::string WithoutChar(std::string text, size_t at) { return text.erase(at, 1); }

class SimDamaged : public ::testing::TestWithParam<DamagedCase> {};

// The clear command would be counted if it ran, so the zero at the end shows that the damage was
// found before execution.
TEST_P(SimDamaged, IsAnsweredWithAnErrorStatusAndNotExecuted) {
  const std::string address = GetParam().address;
  SimProcess sim = SimProcess::Tcp(address);
  RawLink link = RawLink::Tcp(address);
  link.Send(GetParam().frame);
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), Reply(GetParam().reply_body));
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>{GetParam().log_line});
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 0u);
}

// A frame that decodes is logged as bytes and its address bytes are echoed, even with a wrong
// checksum: 02+02+30+01+01 is 36, so C9 would be right and CA is one off. A frame that does not
// decode is logged as RAW wire characters and answered with zeros around status 1. Five bytes with
// a right checksum are merely too short, which gives status 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimDamaged,
    ::testing::Values(DamagedCase{"checksum_off_by_one", "127.10.1.21",
                                  FrameAsGiven(FromHex("00 00 02 02 30 00 01 01 CA")),
                                  "00 00 02 02 01 00 01 01", "00 00 02 02 30 00 01 01 CA"},
                      DamagedCase{"odd_characters", "127.10.1.22",
                                  WithoutChar(FrameAsGiven(kClearTcp), 5),
                                  "00 00 00 00 01 00 00 00",
                                  "RAW 30 30 30 30 31 30 31 33 30 30 30 30 31 30 31 3C 3B"},
                      DamagedCase{"space_for_a_nibble", "127.10.1.23",
                                  "\x02"
                                  "0000010130000101< \x03",
                                  "00 00 00 00 01 00 00 00",
                                  "RAW 30 30 30 30 30 31 30 31 33 30 30 30 30 31 30 31 3C 20"},
                      DamagedCase{"too_short_for_a_command", "127.10.1.24",
                                  FrameOf(FromHex("00 00 01 01 30")), "00 00 01 01 02 00 00 00",
                                  "00 00 01 01 30 CD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimExchange, FramesInPiecesAmongStrayBytesAreReassembled) {
  SimProcess sim = SimProcess::Tcp("127.10.1.3");
  RawLink link = RawLink::Tcp("127.10.1.3");
  // Index 2 instead of 1 lowers the checksum by one and lets the replies be told apart.
  const Bytes second = FromHex("00 00 01 01 30 00 02 01 CA");
  // Noise, a frame cut off by a new STX, a frame byte by byte, noise, and two
  // frames in one piece.
  link.Send("junk\r\n");
  // The literal is split because a hex escape takes in all hex digits that follow it; "\x020000"
  // would be a single character.
  link.Send(
      "\x02"
      "0000");
  for (char c : FrameAsGiven(kClearTcp)) link.Send(std::string(1, c));
  link.Send("@@ \x03 ??");
  link.Send(FrameAsGiven(second) + "x" + FrameAsGiven(kClearTcp));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), Reply("00 00 01 01 00 00 01 01"));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), Reply("00 00 01 01 00 00 02 01"));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), Reply("00 00 01 01 00 00 01 01"));
  // Exactly three lines: neither the noise nor the frame that was cut off leaves an entry.
  EXPECT_EQ(sim.LogLines(),
            (std::vector<std::string>{ToHex(kClearTcp), ToHex(second), ToHex(kClearTcp)}));
}

TEST(SimExchange, ListensOnTheGivenPort) {
  SimProcess sim = SimProcess::Tcp("127.10.1.6", {"--port", "1700"});
  RawLink link = RawLink::Tcp("127.10.1.6", 1700);
  link.Send(FrameAsGiven(kClearTcp));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), Reply("00 00 01 01 00 00 01 01"));
}

TEST(SimExchange, LogHoldsEveryReceiptIncludingRepeats) {
  SimProcess sim = SimProcess::Tcp("127.10.1.4");
  RawLink link = RawLink::Tcp("127.10.1.4");
  for (int i = 0; i < 3; ++i) {
    link.Send(FrameAsGiven(kClearTcp));
    // Waits for each answer, so the frames arrive one at a time.
    link.ReadFrame();
  }
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>(3, ToHex(kClearTcp)));
  // Identical frames are executed again each time, not recognised as repeats.
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 3u);
}

TEST(SimExchange, ServesConnectionsOneAfterAnother) {
  SimProcess sim = SimProcess::Tcp("127.10.1.5");
  RawLink first = RawLink::Tcp("127.10.1.5");
  RawLink second = RawLink::Tcp("127.10.1.5");  // waits in the backlog
  // Sent before the first link sends anything, yet these bytes wait until the simulator takes this
  // connection.
  second.Send(FrameAsGiven(FromHex("00 00 01 01 30 00 02 01 CA")));
  first.Send(FrameAsGiven(kClearTcp));
  EXPECT_EQ(ToHex(Decode(first.ReadFrame())), Reply("00 00 01 01 00 00 01 01"));
  // The second link is served only once this connection has ended, so its reply cannot be awaited
  // earlier.
  first.Close();
  EXPECT_EQ(ToHex(Decode(second.ReadFrame())), Reply("00 00 01 01 00 00 02 01"));
  // The order of the log shows that the second was served only after the first.
  EXPECT_EQ(sim.LogLines(),
            (std::vector<std::string>{ToHex(kClearTcp), "00 00 01 01 30 00 02 01 CA"}));
}

struct KindCase {
  const char* name;
  const char* address;
  std::vector<std::string> args;
  size_t description_size;  // what a scale of the kind takes: 122 on "d", 97 on others
};

class SimKind : public ::testing::TestWithParam<KindCase> {};

// Handlers that depend on the scale's kind see the kind that the host learns
// from the version answer, whichever option made that answer.
TEST_P(SimKind, HandlersSeeTheKindTheHostLearns) {
  SimProcess sim = SimProcess::Tcp(GetParam().address, GetParam().args);
  RawLink link = RawLink::Tcp(GetParam().address);
  // Both sizes go to every simulator, so each case sees one record accepted and the other refused
  // with status 2. A handler that took any size would fail.
  for (size_t size : {size_t{97}, size_t{122}}) {
    link.Send(FrameAsGiven(Command(1, sim::CmdDescriptions, 1, 1, Bytes(size, 0))));
    EXPECT_EQ(Decode(link.ReadFrame()).at(4), size == GetParam().description_size ? 0 : 2)
        << "record of " << size << " bytes";
  }
}

// The kind follows the text that is actually answered. A leading space is passed over, so hex 20
// 64 still means "d", and a refused version query overrides even an explicit kind "d".
INSTANTIATE_TEST_SUITE_P(
    Cases, SimKind,
    ::testing::Values(KindCase{"default", "127.10.1.30", {}, 97},
                      KindCase{"kind_d", "127.10.1.31", {"--kind", "d"}, 122},
                      KindCase{"text_d", "127.10.1.32", {"--version-text", "d201"}, 122},
                      KindCase{"hex_space_then_d", "127.10.1.33", {"--version-hex", "20 64"}, 122},
                      KindCase{
                          "refused_is_x", "127.10.1.34", {"--kind", "d", "--refuse-version"}, 97}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nvx::test
