// The simulator on a pty pair, as the library meets it over a serial line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "raw_link.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// Drives the simulator through a pty: each test opens the library end, sends a frame as raw bytes
// and compares the reply with one written out in hex. Replies carry the request's station, index
// and count, with a status byte where the command was, so the index tells which request was
// answered. Reads wait at most five seconds at a time, and Decode throws on the empty string of a
// missing reply, which fails the test.
TEST(SimSerial, AnswersTheVersionWithTheStationEchoed) {
  SimProcess sim = SimProcess::Serial(3, {"--kind", "d", "--version", "201"});
  RawLink link = RawLink::Pty(sim.library_end());
  // The last byte is the inverted low byte of the sum of the others: they add up to 0x34, which
  // gives CB.
  link.Send(FrameAsGiven(FromHex("00 00 03 03 2C 00 01 01 CB")));
  // The payload is ASCII: the kind "d", a space, then "201" followed by three spaces.
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())),
            ToHex(WithSum(FromHex("00 00 03 03 00 00 01 01 64 20 32 30 31 20 20 20"))));
}

TEST(SimSerial, SurvivesTheLibraryEndBeingClosedAndReopened) {
  SimProcess sim = SimProcess::Serial(4);
  const Bytes clear = FromHex("00 00 02 02 30 00 01 01 C9");
  for (int round = 0; round < 6; ++round) {
    // Destroyed at the end of each round, so the next round opens the pty anew while the simulator
    // keeps running.
    RawLink link = RawLink::Pty(sim.library_end());
    link.Send(FrameAsGiven(clear));
    EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 02 02 00 00 01 01"))))
        << "round " << round;
  }
  EXPECT_TRUE(sim.Running());
  // The log holds one line of hex for each frame, checksum included, so a frame lost or read twice
  // over a reopening would show here.
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>(6, ToHex(clear)));
}

TEST(SimSerial, ReplyThatArrivesWhileTheEndIsClosedWaitsForTheNextOpening) {
  SimProcess sim = SimProcess::Serial(5, {"--fault", "late:ms=200"});
  {
    RawLink link = RawLink::Pty(sim.library_end());
    link.Send(FrameAsGiven(FromHex("00 00 01 01 30 00 01 01 CB")));
  }
  // The link is already closed, so the log is the sign that the frame got through. Without it
  // there would be no reply to wait for.
  ASSERT_TRUE(sim.WaitForLogLines(1));
  RawLink again = RawLink::Pty(sim.library_end());
  EXPECT_EQ(ToHex(Decode(again.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 00 00 01 01"))));
}

TEST(SimSerial, FaultsWorkOnTheSerialLine) {
  SimProcess sim =
      SimProcess::Serial(6, {"--fault", "close:frame=1", "--fault", "split:bytes=7,gap=5,frame=2",
                             "--fault", "refuse:frame=3"});
  RawLink link = RawLink::Pty(sim.library_end());
  // close acts as silent here: the line stays, the next frame is answered.
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
  // Sent without reading after frame 1. The reply must carry index 2, which shows that frame 1
  // stayed unanswered. ReadFrame joins the split pieces by reading on until ETX.
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 2, 1)));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 00 00 02 01"))));
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 3, 1)));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 03 00 03 01"))));
  // Only frame 2 counts: frame 1 got no answer and frame 3 was refused with status 3.
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 1u);
}

// Gives the encoded text, not bytes. Compared with ReadFrame's result, it also catches stray bytes
// ahead of STX, which Decode would skip.
std::string Reply(const std::string& body_hex) { return FrameOf(FromHex(body_hex)); }

TEST(SimSerial, AnswersOneReceiptTwiceOnTheSerialLine) {
  SimProcess sim =
      SimProcess::Serial(10, {"--fault", "refuse:frame=1", "--fault", "again:status=0,frame=1"});
  RawLink link = RawLink::Pty(sim.library_end());
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 03 00 01 01"));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 01 01"));
  // Two answers, status 3 and then status 0, still make one accepted frame.
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 1u);
}

TEST(SimSerial, MalformedFrameComesFirstOnTheSerialLine) {
  SimProcess sim = SimProcess::Serial(11, {"--fault", "ahead:gap=50"});
  RawLink link = RawLink::Pty(sim.library_end());
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
  // The other bytes add up to 4, so the right checksum is FB; FC is one too high. FrameAsGiven
  // keeps it as written.
  EXPECT_EQ(link.ReadFrame(), FrameAsGiven(FromHex("00 00 01 01 00 00 01 01 FC")));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 01 01"));
}

TEST(SimSerial, FloodsAsFastAsThePtyTakesThenAnswers) {
  SimProcess sim = SimProcess::Serial(12, {"--fault", "flood:ms=300,frame=1"});
  RawLink link = RawLink::Pty(sim.library_end());
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 2, 1)));
  // Stops at the first byte that breaks the junk pattern and puts it back, so the STX of the reply
  // to frame 2 is still there for ReadFrame.
  const FloodSeen seen = ReadFlood(link, kFloodJunk);
  EXPECT_FALSE(seen.stx);
  EXPECT_GT(seen.junk_bytes, 0u);
  std::printf("flood over the pty: %.2f MB in %.2f s, %.1f MB/s\n", seen.junk_bytes / 1e6,
              seen.seconds, seen.junk_bytes / 1e6 / seen.seconds);
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 02 01"));
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 3, 1)));
  EXPECT_EQ(link.ReadFrame(), Reply("00 00 01 01 00 00 03 01"));
  // Frames 2 and 3; the flooded frame 1 is not counted.
  EXPECT_EQ(sim.Store().Of(sim::CmdClearRecords).accepted, 2u);
}

}  // namespace
}  // namespace nvx::test
