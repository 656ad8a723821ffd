// What the simulator keeps: records by command and index, closing checks,
// frames kept whole, and the upload store.
#include <gtest/gtest.h>

#include <fstream>

#include "raw_link.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

using Records = std::map<uint32_t, Bytes>;

// Codes of no command of the scale: they take the path every data download
// shares, without the checks that a command's own handler adds.
constexpr uint8_t kData = 0x50;
// A second code, to show that a new download of one command leaves the records of another alone.
constexpr uint8_t kOtherData = 0x51;

// A download is a run of data frames ended by a frame with count 0 whose index is the number of
// records sent. Repeats must do no harm: index 2 comes twice, yet three records are received, not
// four.
TEST(SimStore, KeepsRecordsByIndexAndChecksTheClosingFrame) {
  SimProcess sim = SimProcess::Tcp("127.10.3.1");
  RawLink link = RawLink::Tcp("127.10.3.1");
  EXPECT_EQ(Exchange(link, Command(1, kData, 1, 1, {0x11, 0x12})), 0);
  EXPECT_EQ(Exchange(link, Command(1, kData, 2, 1, {0x21, 0x22})), 0);
  EXPECT_EQ(Exchange(link, Command(1, kData, 2, 1, {0x21, 0x22})), 0);  // sent again
  EXPECT_EQ(Exchange(link, Command(1, kData, 3, 1, {0x31, 0x32})), 0);
  EXPECT_EQ(Exchange(link, Command(1, kData, 3, 0)), 0);
  EXPECT_EQ(Exchange(link, Command(1, kData, 3, 0)), 0);  // the closing frame again
  SimStore store = sim.Store();
  const SimStore::Command data = store.Of(kData);
  EXPECT_EQ(data.records, (Records{{1, {0x11, 0x12}}, {2, {0x21, 0x22}}, {3, {0x31, 0x32}}}));
  // The repeated closing frame is noted as a closing of its own, and it must still find the same
  // three records.
  ASSERT_EQ(data.closings.size(), 2u);
  for (const SimStore::Closing& c : data.closings) {
    EXPECT_EQ(c.index, 3u);
    EXPECT_EQ(c.received, 3u);
    EXPECT_TRUE(c.ok);
  }
  // Counts frames, not records: four data frames, one of them a repeat, and two closing frames.
  EXPECT_EQ(data.accepted, 6u);
  EXPECT_EQ(sim.LogLines().size(), 6u);
}

TEST(SimStore, ClosingFrameWithAWrongCountIsMarkedBad) {
  SimProcess sim = SimProcess::Tcp("127.10.3.2");
  RawLink link = RawLink::Tcp("127.10.3.2");
  Exchange(link, Command(1, kData, 1, 1, {0xAA}));
  Exchange(link, Command(1, kData, 2, 1, {0xBB}));
  // The scale answers as it would; the store tells the test.
  EXPECT_EQ(Exchange(link, Command(1, kData, 3, 0)), 0);
  const SimStore::Command data = sim.Store().Of(kData);
  ASSERT_EQ(data.closings.size(), 1u);
  EXPECT_EQ(data.closings[0].index, 3u);
  // The closing frame claims 3 records but only 2 came, so the check fails although the reply had
  // status 0.
  EXPECT_EQ(data.closings[0].received, 2u);
  EXPECT_FALSE(data.closings[0].ok);
}

TEST(SimStore, SplitsAFrameIntoItsRecords) {
  SimProcess sim = SimProcess::Tcp("127.10.3.3");
  RawLink link = RawLink::Tcp("127.10.3.3");
  // Eight payload bytes shared by a count of 4 make records of two bytes, stored under indexes 1
  // to 4. The next frame goes on at index 5.
  EXPECT_EQ(Exchange(link, Command(1, kData, 1, 4, FromHex("01 01 02 02 03 03 04 04"))), 0);
  EXPECT_EQ(Exchange(link, Command(1, kData, 5, 2, FromHex("05 05 06 06"))), 0);
  // The closing index is the number of records, 6, not the number of data frames, 2.
  EXPECT_EQ(Exchange(link, Command(1, kData, 6, 0)), 0);
  const SimStore::Command data = sim.Store().Of(kData);
  EXPECT_EQ(
      data.records,
      (Records{{1, {1, 1}}, {2, {2, 2}}, {3, {3, 3}}, {4, {4, 4}}, {5, {5, 5}}, {6, {6, 6}}}));
  ASSERT_EQ(data.closings.size(), 1u);
  EXPECT_TRUE(data.closings[0].ok);
}

TEST(SimStore, RecordsOfUnequalSizeAreALengthError) {
  SimProcess sim = SimProcess::Tcp("127.10.3.4");
  RawLink link = RawLink::Tcp("127.10.3.4");
  // Four bytes cannot be shared evenly by three records, so the answer is status 2 and nothing of
  // the frame is kept.
  EXPECT_EQ(Exchange(link, Command(1, kData, 1, 3, FromHex("01 02 03 04"))), 2);
  const SimStore store = sim.Store();
  EXPECT_TRUE(store.Of(kData).records.empty());
  EXPECT_EQ(store.Of(kData).accepted, 0u);
}

TEST(SimStore, ANewDownloadReplacesTheRecordsOfItsCommand) {
  SimProcess sim = SimProcess::Tcp("127.10.3.5");
  {
    RawLink link = RawLink::Tcp("127.10.3.5");
    for (uint16_t i = 1; i <= 3; ++i)
      Exchange(link, Command(1, kData, i, 1, {static_cast<uint8_t>(i)}));
    Exchange(link, Command(1, kOtherData, 1, 1, {0x51}));
    Exchange(link, Command(1, kData, 3, 0));
    // After its closing frame, a download of the same command starts afresh.
    Exchange(link, Command(1, kData, 1, 1, {0xA1}));
    Exchange(link, Command(1, kData, 2, 1, {0xA2}));
  }
  // Index 3 of the first download is gone: the new download replaces the whole set and does not
  // merely overwrite matching indexes.
  EXPECT_EQ(sim.Store().Of(kData).records, (Records{{1, {0xA1}}, {2, {0xA2}}}));
  {
    // So does the first data frame on a new connection (a new call).
    RawLink link = RawLink::Tcp("127.10.3.5");
    // The download before this one was never closed, so the new connection alone makes this frame
    // start afresh.
    Exchange(link, Command(1, kData, 1, 1, {0xB1}));
    Exchange(link, Command(1, kData, 1, 0));
  }
  const SimStore store = sim.Store();
  EXPECT_EQ(store.Of(kData).records, (Records{{1, {0xB1}}}));
  // Closings add up over downloads, unlike records. The second has index 1 and is good, which
  // shows that the count of received records started again too.
  ASSERT_EQ(store.Of(kData).closings.size(), 2u);
  EXPECT_TRUE(store.Of(kData).closings[1].ok);
  // Other commands keep theirs.
  EXPECT_EQ(store.Of(kOtherData).records, (Records{{1, {0x51}}}));
}

TEST(SimStore, RefusedFrameIsNotStored) {
  SimProcess sim = SimProcess::Tcp("127.10.3.6", {"--fault", "refuse:frame=1"});
  RawLink link = RawLink::Tcp("127.10.3.6");
  const Bytes frame = Command(1, kData, 1, 1, {0x42});
  EXPECT_EQ(Exchange(link, frame), 3);
  EXPECT_TRUE(sim.Store().Of(kData).records.empty());
  // The fault is bound to frame 1, so the same bytes sent again are taken. The closing frame then
  // finds one record, as the refused try did not count.
  EXPECT_EQ(Exchange(link, frame), 0);
  EXPECT_EQ(Exchange(link, Command(1, kData, 1, 0)), 0);
  const SimStore::Command data = sim.Store().Of(kData);
  EXPECT_EQ(data.records, (Records{{1, {0x42}}}));
  ASSERT_EQ(data.closings.size(), 1u);
  EXPECT_TRUE(data.closings[0].ok);
}

TEST(SimStore, KeepsTheBytesOfAFrameWithCountZeroWhole) {
  SimProcess sim = SimProcess::Tcp("127.10.3.7");
  RawLink link = RawLink::Tcp("127.10.3.7");
  // Count 0 with a payload is no closing frame: the bytes are kept undivided as the payload and no
  // closing is noted.
  link.Send(FrameAsGiven(Command(1, kData, 0, 0, FromHex("20 24 05 11 09 1E 0F"))));
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())), ToHex(WithSum(FromHex("00 00 01 01 00 00 00 00"))));
  const SimStore::Command data = sim.Store().Of(kData);
  EXPECT_TRUE(data.has_payload);
  EXPECT_EQ(ToHex(data.payload), "20 24 05 11 09 1E 0F");
  EXPECT_TRUE(data.closings.empty());
}

// Gives the logical bytes with their checksum, to be compared as hex with a decoded reply.
Bytes Reply(const std::string& body_hex) { return WithSum(FromHex(body_hex)); }

TEST(SimStore, UploadServesBlocksAndClearRecordsEmptiesIt) {
  TempDir dir;
  {
    // The comment and the blank line are no records, and hex digits may stand with or without
    // spaces. The temporary stream closes at the end of this statement, so the file is complete
    // before the simulator starts.
    std::ofstream(dir.File("upload.txt")) << "# three records\n"
                                             "01 02 03\n"
                                             "\n"
                                             "040506\n"
                                             "07 08 09\n";
  }
  SimProcess sim = SimProcess::Tcp("127.10.3.8", {"--upload", dir.File("upload.txt")});
  EXPECT_EQ(sim.Store().uploads, 3u);
  RawLink link = RawLink::Tcp("127.10.3.8");
  auto ask = [&link](uint16_t index, uint8_t count) {
    link.Send(FrameAsGiven(Command(1, sim::CmdUpload, index, count)));
    return ToHex(Decode(link.ReadFrame()));
  };
  EXPECT_EQ(ask(1, 2), ToHex(Reply("00 00 01 01 00 00 01 02 01 02 03 04 05 06")));
  // Index 3 is the last record, so a request for two gets one, and the count byte in the reply
  // says 1. Past the end, the reply has count 0 and no records.
  EXPECT_EQ(ask(3, 2), ToHex(Reply("00 00 01 01 00 00 03 01 07 08 09")));
  EXPECT_EQ(ask(4, 2), ToHex(Reply("00 00 01 01 00 00 04 00")));
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
  // Reading the reply first makes sure that the command has been carried out before the store is
  // looked at.
  link.ReadFrame();
  EXPECT_EQ(sim.Store().uploads, 0u);
  EXPECT_EQ(ask(1, 2), ToHex(Reply("00 00 01 01 00 00 01 00")));
}

// A record of the endless store as its bytes: the index as a 32-bit number.
std::string Long(uint32_t v) {
  // High byte first; each cast keeps the low eight bits. 65539 gives 00 01 00 03.
  return ToHex({static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}
// Record number and long C the index; 2.5, 3.75, 1.5 kg; 2024-05-17 09:30:15.
std::string EndlessSale(uint32_t index) {
  // The weights are whole numbers: FA is 250 hundredths, 0177 is 375 hundredths and 05DC is 1500
  // thousandths. The date and time are plain binary, so 18 05 11 is 24, 5, 17.
  return Long(index) + " 00 01 00 02 " + Long(index) +
         " 00 00 00 FA 00 00 01 77 05 DC 00 09 18 05 11 09 1E 0F 00";
}
// Long K the index, long M a hundred times it and 25.
std::string EndlessStatistics(uint32_t index) {
  // Index 8 gives 825, which is 00 00 03 39. With the four zero bytes in the middle, a record has
  // 12 bytes.
  return Long(index) + " 00 00 00 00 " + Long(index * 100 + 25);
}

TEST(SimStore, EndlessUploadOfSaleRecordsServesEveryBlockFull) {
  SimProcess sim = SimProcess::Tcp("127.10.3.9", {"--kind", "d", "--upload-endless"});
  // The endless store reports 65535, the highest index a request can name, though blocks can run
  // beyond it.
  EXPECT_EQ(sim.Store().uploads, 65535u);
  RawLink link = RawLink::Tcp("127.10.3.9");
  auto ask = [&link](uint16_t index, uint8_t count) {
    link.Send(FrameAsGiven(Command(1, sim::CmdUpload, index, count)));
    return ToHex(Decode(link.ReadFrame()));
  };
  // One record written out, as a decoder would read it.
  EXPECT_EQ(ask(1, 1), ToHex(Reply("00 00 01 01 00 00 01 01 00 00 00 01 00 01 00 02 00 00 00 01 00 "
                                   "00 00 FA 00 00 01 77 05 DC 00 09 18 05 11 09 1E 0F 00")));
  EXPECT_EQ(ask(2, 2),
            ToHex(Reply("00 00 01 01 00 00 02 02 " + EndlessSale(2) + " " + EndlessSale(3))));
  // Past the 16-bit index, the records go on counting.
  std::string block = "00 00 01 01 00 FF FA 0A";
  // Uses 32 bits because the last record is 65539, or 00 01 00 03; a 16-bit counter would wrap to
  // 3. The header names only the first index, FF FA.
  for (uint32_t i = 65530; i < 65540; ++i) block += " " + EndlessSale(i);
  EXPECT_EQ(ask(65530, 10), ToHex(Reply(block)));
  // Clearing the records changes nothing.
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
  link.ReadFrame();
  EXPECT_EQ(sim.Store().uploads, 65535u);
  // Index 0 is served like the others, with a record built from 0.
  EXPECT_EQ(ask(0, 1), ToHex(Reply("00 00 01 01 00 00 00 01 " + EndlessSale(0))));
}

TEST(SimStore, EndlessUploadOfStatisticsRecordsForOtherKinds) {
  SimProcess sim = SimProcess::Tcp("127.10.3.10", {"--upload-endless"});
  RawLink link = RawLink::Tcp("127.10.3.10");
  link.Send(FrameAsGiven(Command(1, sim::CmdUpload, 7, 2)));
  // Record 7 is written out to check the helper's rule independently: 7 * 100 + 25 is 725, or 02
  // D5.
  EXPECT_EQ(ToHex(Decode(link.ReadFrame())),
            ToHex(Reply("00 00 01 01 00 00 07 02 00 00 00 07 00 00 00 00 00 00 02 D5 " +
                        EndlessStatistics(8))));
  // The largest block a request can ask, from the last index on.
  link.Send(FrameAsGiven(Command(1, sim::CmdUpload, 65535, 255)));
  const Bytes reply = Decode(link.ReadFrame());
  // Eight header bytes, 255 records of 12 bytes and the checksum make 3069. It must hold before
  // the slices below, which would run past the end of a shorter reply.
  ASSERT_EQ(reply.size(), 8u + 255 * 12 + 1);
  EXPECT_TRUE(SumOk(reply));
  EXPECT_EQ(ToHex(Bytes(reply.begin(), reply.begin() + 8)), "00 00 01 01 00 FF FF FF");
  for (uint32_t i = 0; i < 255; ++i) {
    // Skips the header and the records before this one, so record 2 starts at byte 32. The last
    // one, i = 254, has index 65789.
    const auto at = reply.begin() + 8 + 12 * i;
    ASSERT_EQ(ToHex(Bytes(at, at + 12)), EndlessStatistics(65535 + i)) << "record " << i;
  }
}

}  // namespace
}  // namespace nvx::test
