// DownAllPLU and DownAddPLU against the scale simulator, over TCP on loopback
// and over a pty pair.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "link/route.h"
#include "norvatelix.h"
#include "platform/seam.h"
#include "records/plu.h"
#include "sim_process.h"

namespace {

using nvx::platform::TestSeam;
using nvx::test::Bytes;
using nvx::test::FromHex;
using nvx::test::kClose;
using nvx::test::kHide;
using nvx::test::Message;
using nvx::test::Show;
using nvx::test::SimProcess;
using nvx::test::TempDir;

// Format A reads fifteen fields, and this line has exactly that many. The price 12.34 travels as
// 1234 (04 D2) and the 7 of field 7 as 700 (02 BC).
const char kLine1[] = "1,12345,AB,12.34,1,2,7,3,4,5,6,7,8,9,10";
const char kLine2[] = "2,12345,AB,12.34,1,2,7,3,4,5,6,7,8,9,10";

// The wire bytes of kLine1 in format A; kLine2 differs in byte 4 and the checksum.
Bytes RecordA(uint8_t number) {
  // The 55 bytes before the checksum sum to 0x340; the low byte 0x40 complemented gives the final
  // BF.
  Bytes r = FromHex(
      "00 00 00 01 00 00 30 39 00 00 00 85 00 86 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 04 D2 00 01 02 02 BC 03 00 04 00 05 00 06 07 08 00 09 0A BF");
  r[3] = number;
  // A record number higher by one raises the sum by one and so lowers its complement by one: BF
  // for number 1, BE for number 2.
  r[55] = static_cast<uint8_t>(0xBF - (number - 1));
  return r;
}

// Fixture that writes a PLU text to disk, calls an export on it and reads back what the simulator
// logged and stored. The tests compare the return value, the frames on the wire and the recorded
// `ui` events of a call. The events pile up across calls, so a test that compares whole lists
// after several calls clears them in between.
class PluDownload : public nvx::test::CallTest {
 protected:
  std::string File(const std::string& bytes, const std::string& name = "plu.txt") {
    const std::string path = dir_.File(name);
    // Binary mode keeps the line ends as the test wrote them. The temporary stream is flushed and
    // closed at the end of this statement, before an export can read the path. A second file under
    // the same name replaces the first.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // One call; it leaves nothing behind it.
  int32_t Call(bool add, int32_t scale_no, const std::string& ip, const std::string& file,
               int32_t port_no, int32_t separator, int32_t show_msg, int32_t query_version) {
    // Both exports are called with the same arguments, so one pointer serves either of them.
    const auto fn = add ? DownAddPLU : DownAllPLU;
    return Checked([&] {
      return fn(0, scale_no, ip.c_str(), file.c_str(), port_no, separator, show_msg, query_version);
    });
  }
  int32_t Tcp(const std::string& ip, const std::string& file, int32_t query_version = 0,
              int32_t show_msg = 1, bool add = false) {
    // Port 0 selects the TCP link. The scale number 9 does not reach the wire: the TCP tests
    // expect 1 in both number bytes of the header.
    return Call(add, 9, ip, file, 0, ',', show_msg, query_version);
  }

  // One entry for each frame the scale received, in order of arrival. Refused frames and repeats
  // are in the log too, which is how the retry tests count attempts.
  static std::vector<Bytes> Frames(const SimProcess& sim) {
    std::vector<Bytes> frames;
    for (const std::string& line : sim.LogLines()) frames.push_back(FromHex(line));
    return frames;
  }

  // Part of the fixture object, which gtest builds anew for each test. Within a test the files
  // share this folder and need different names to exist side by side.
  TempDir dir_;
};

TEST_F(PluDownload, TwoLinesInFormatA) {
  for (const bool add : {false, true}) {
    const uint8_t cmd = add ? sim::CmdAddPlu : sim::CmdAllPlu;
    // Each export gets a simulator of its own, so the second round starts with an empty log and
    // store.
    SimProcess sim = SimProcess::Tcp(add ? "127.4.0.2" : "127.4.0.1");
    // The empty line between the two records is skipped and does not count towards the result of
    // 2.
    const std::string file = File(std::string(kLine1) + "\r\n\r\n" + kLine2 + "\r\n");
    ui.clear();
    EXPECT_EQ(Tcp(sim.address(), file, 0, 1, add), 2);

    const std::vector<Bytes> frames = Frames(sim);
    ASSERT_EQ(frames.size(), 3u);  // no version query
    // A frame holds 8 header bytes, one 56-byte record and a checksum, 65 bytes in all. The header
    // ends with the frame number in two bytes and the count of records in the frame, so the second
    // frame has 00 02 01 there.
    for (uint8_t i = 0; i < 2; ++i) {
      ASSERT_EQ(frames[i].size(), 65u);  // 132 characters
      EXPECT_EQ(Bytes(frames[i].begin(), frames[i].begin() + 8),
                (Bytes{0, 0, 1, 1, cmd, 0, static_cast<uint8_t>(i + 1), 1}));
      EXPECT_EQ(Bytes(frames[i].begin() + 8, frames[i].end() - 1), RecordA(i + 1));
    }
    // The closing frame carries the number of records sent (00 02) and a record count of 0. For
    // command 11 the hex sum is 1 + 1 + 11 + 2 = 15, whose complement is EA.
    EXPECT_EQ(frames[2],
              add ? FromHex("00 00 01 01 1B 00 02 00 E0") : FromHex("00 00 01 01 11 00 02 00 EA"));

    const auto& stored = sim.Store().Of(cmd);
    ASSERT_EQ(stored.records.size(), 2u);
    EXPECT_EQ(stored.records.at(1), RecordA(1));
    EXPECT_EQ(stored.records.at(2), RecordA(2));
    ASSERT_EQ(stored.closings.size(), 1u);
    EXPECT_TRUE(stored.closings[0].ok);
    // Two record frames and the closing frame.
    EXPECT_EQ(stored.accepted, 3u);

    // The progress display is hidden before the result message comes up and closed only after it.
    EXPECT_EQ(ui.events,
              (std::vector<std::string>{Show("正在读文件" + file), Show("正在发送PLU"),
                                        Show("正在发送第1条PLU"), Show("正在发送第2条PLU"), kHide,
                                        Message("发送PLU成功,共发送2条PLU"), kClose}));
  }
}

TEST_F(PluDownload, SerialLinkCarriesTheScaleNumber) {
  SimProcess sim = SimProcess::Serial(3);
  const std::string file = File(std::string(kLine1) + "\n" + kLine2 + "\n");
  // A probe answered with false ends a TCP call with -1, so the result of 2 below shows that the
  // serial call did not depend on one.
  TestSeam().ping = [](const std::string&) { return false; };  // no probe may be made
  EXPECT_EQ(Call(false, 3, "127.4.0.3", file, 3, ',', 1, 0), 2);
  const std::vector<Bytes> frames = Frames(sim);
  ASSERT_EQ(frames.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    // Over the serial link the scale number 3 fills both number bytes, where a TCP frame has 1.
    EXPECT_EQ(Bytes(frames[i].begin(), frames[i].begin() + 8),
              (Bytes{0, 0, 3, 3, sim::CmdAllPlu, 0, static_cast<uint8_t>(i + 1), 1}));
  }
  EXPECT_EQ(frames[2], FromHex("00 00 03 03 11 00 02 00 E6"));
  EXPECT_EQ(sim.Store().Of(sim::CmdAllPlu).records.size(), 2u);
  EXPECT_EQ(ui.events.back(), kClose);
}

// The version query picks the format: C for a "d" scale (its version deciding
// the record size), B for any other kind and for a scale that refuses to tell.
TEST_F(PluDownload, VersionQueryChoosesTheFormat) {
  struct Case {
    const char* address;
    std::vector<std::string> args;
    std::size_t record_size;
  };
  // Versions 200 and 201 sit on either side of the size boundary: the record grows from 120 to 124
  // bytes only above 200. The last scale refuses the query, which does not end the download but
  // leaves it with format B.
  const Case cases[] = {
      {"127.4.1.1", {"--kind", "d", "--version", "201"}, 124},
      {"127.4.1.2", {"--kind", "d", "--version", "150"}, 120},
      {"127.4.1.3", {"--kind", "d", "--version", "200"}, 120},
      {"127.4.1.4", {"--kind", "a"}, 58},
      {"127.4.1.5", {"--refuse-version"}, 58},
  };
  // The line has 23 fields, as many as format C can use, and is numeric outside its text fields,
  // so formats B and C both accept it unchanged.
  std::string lines;
  for (int i = 1; i <= 3; ++i) {
    lines +=
        std::to_string(i) + ",12345,AB,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23\r\n";
  }
  for (const Case& c : cases) {
    SimProcess sim = SimProcess::Tcp(c.address, c.args);
    EXPECT_EQ(Tcp(sim.address(), File(lines), 1), 3) << c.address;
    const std::vector<Bytes> frames = Frames(sim);
    // The version query, three records and the closing frame.
    ASSERT_EQ(frames.size(), 5u) << c.address;
    EXPECT_EQ(frames[0][4], sim::CmdVersion);
    for (std::size_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(frames[i].size(), 9 + c.record_size) << c.address;  // 2 × that + 2 characters
    }
    EXPECT_EQ(frames[4], FromHex("00 00 01 01 11 00 03 00 E9"));
    const auto& stored = sim.Store().Of(sim::CmdAllPlu);
    ASSERT_EQ(stored.records.size(), 3u);
    EXPECT_EQ(stored.records.at(3).size(), c.record_size);
    // Byte 3 is the low byte of the line's first field, which shows that the third line arrived
    // third.
    EXPECT_EQ(stored.records.at(3)[3], 3);
  }
}

// A failed query ends the call before the file is touched: the events hold no reading message and
// the store stays empty.
TEST_F(PluDownload, FailedVersionQueryReadsNothing) {
  const std::string file = File(std::string(kLine1) + "\n");
  {
    // Every answer to the query has status 1: three attempts, then -3.
    SimProcess sim = SimProcess::Tcp("127.4.2.1", {"--fault", "refuse:status=1"});
    // Status 1 counts as a failed exchange and ends the call, unlike the answer of a scale started
    // with --refuse-version, after which the download goes on in format B.
    EXPECT_EQ(Tcp(sim.address(), file, 1), -3);
    EXPECT_EQ(sim.LogLines().size(), 3u);
    EXPECT_EQ(sim.Store().Of(sim::CmdAllPlu).records.size(), 0u);
    EXPECT_EQ(ui.events, (std::vector<std::string>{Message("校验和错"), Message("校验和错"),
                                                   Message("校验和错"), Message("要秤的版本号失败"),
                                                   Message("要秤的版本号失败!")}));
  }
  ui.clear();
  // Nothing listens there: the query's own link does not open.
  EXPECT_EQ(Tcp("127.4.2.2", file, 1), -2);
  // The result is -2 and not -1, the code for an unanswered probe, so the call got past the probe
  // and failed on connecting.
  EXPECT_EQ(ui.events,
            (std::vector<std::string>{Message("打开socket失败"), Message("要秤的版本号失败!")}));
}

TEST_F(PluDownload, FilesThatGiveNothingToSend) {
  SimProcess sim = SimProcess::Tcp("127.4.3.1");
  struct Case {
    std::string path;
    bool exists;
    std::vector<std::string> ui;
  };
  const std::string missing = dir_.File("no such.txt");
  const std::string blank = File("\r\n   \r\n\t\n", "blank.txt");
  const std::string dropped = File("x,1\nnot a plu line\n", "dropped.txt");
  // It exists and opens, but reading it fails.
  const std::string unreadable = "/proc/self/mem";
  // `exists` tells whether the path counts as a file for the export, which a folder does not. Such
  // paths end the call before the progress display is used, so their lists have no closing event,
  // while the files that do open end with one.
  const Case cases[] = {
      {missing, false, {Message(missing + "文件不存在")}},
      {dir_.path(), false, {Message(dir_.path() + "文件不存在")}},  // a folder is no file
      {blank, true, {Show("正在读文件" + blank), Message("PLU文本中没有商品"), kClose}},
      {dropped, true, {Show("正在读文件" + dropped), Message("PLU文本中没有商品"), kClose}},
      {unreadable,
       true,
       {Show("正在读文件" + unreadable), Message(unreadable + "文件读取失败"), kClose}},
  };
  for (const Case& c : cases) {
    // The order of the checks shows only with the query switched on: a missing file then costs no
    // frame, while a blank file costs one query frame before the same -5.
    for (const int32_t query_version : {0, 1}) {
      ui.clear();
      const bool asked = query_version > 0 && c.exists;
      // One simulator serves all the cases and its log keeps growing, so the growth is compared
      // and not the total.
      const std::size_t before = sim.LogLines().size();
      EXPECT_EQ(Tcp(sim.address(), c.path, query_version), -5) << c.path;
      EXPECT_EQ(ui.events, c.ui) << c.path;
      // Only the version query reaches the scale; no link opens for the transfer.
      EXPECT_EQ(sim.LogLines().size(), before + (asked ? 1 : 0)) << c.path;
    }
  }
  EXPECT_EQ(sim.Store().Of(sim::CmdAllPlu).records.size(), 0u);
}

// The checks run in the order file, probe, version query. A missing file therefore costs no ping,
// and a failed probe returns -1 before a link is opened.
TEST_F(PluDownload, MissingFileComesBeforeTheProbe) {
  int probes = 0;
  TestSeam().ping = [&probes](const std::string&) {
    ++probes;
    return false;
  };
  EXPECT_EQ(Tcp("127.4.3.2", dir_.File("none.txt"), 1), -5);
  EXPECT_EQ(probes, 0);
  EXPECT_EQ(Tcp("127.4.3.2", File(kLine1), 1), -1);
  // The probe is tried three times before the call gives up; the first call added nothing to the
  // count.
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(ui.events.back(), Message("网络不通"));
}

TEST_F(PluDownload, RefusedFramesAreRetriedOverTcp) {
  const std::string file = File(std::string(kLine1) + "\n" + kLine2 + "\n");
  {
    // The simulator numbers frames as they arrive, so the repeat of the refused frame is its
    // second one and passes. The log then holds record 1 twice, record 2 and the closing frame,
    // four in all.
    SimProcess sim = SimProcess::Tcp("127.4.4.1", {"--fault", "refuse:frame=1"});
    EXPECT_EQ(Tcp(sim.address(), file), 2);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], log[1]);  // the same text again, nothing rebuilt
    EXPECT_EQ(FromHex(log[2])[6], 2);
    EXPECT_EQ(sim.Store().Of(sim::CmdAllPlu).records.size(), 2u);
  }
  struct Case {
    const char* address;
    std::vector<std::string> args;
    std::size_t frames;  // received by the scale
    std::vector<std::string> messages;
  };
  // The counts follow from three attempts per frame: 3 when the first record is refused, 2 + 3
  // when only the closing frame is, 1 + 3 when refusal starts at the second record. Status 4 adds
  // a message on each attempt, where the plain refusal adds none.
  const Case cases[] = {
      // Refused three times: no closing frame follows.
      {"127.4.4.2", {"--fault", "refuse:cmd=0x11"}, 3, {"发送PLU失败"}},
      // The closing frame refused: -3 although every record was accepted.
      {"127.4.4.3", {"--fault", "refuse:frame=3-"}, 5, {"发送PLU失败"}},
      {"127.4.4.4",
       {"--fault", "refuse:frame=2-,status=4"},
       4,
       {"单条PLU校验和错", "单条PLU校验和错", "单条PLU校验和错", "发送PLU失败"}},
      // The scale drops the link: no further attempt can reach it.
      {"127.4.4.5", {"--fault", "close:frame=2"}, 2, {"发送PLU失败"}},
  };
  for (const Case& c : cases) {
    SimProcess sim = SimProcess::Tcp(c.address, c.args);
    ui.clear();
    EXPECT_EQ(Tcp(sim.address(), file), -3) << c.address;
    EXPECT_EQ(sim.LogLines().size(), c.frames) << c.address;
    EXPECT_EQ(ui.Messages(), c.messages) << c.address;
    // Hidden before the failure message, closed on the way out.
    ASSERT_GE(ui.events.size(), 3u);
    // Third from the end, because the failure message and the closing event follow. The size check
    // above keeps the subtraction from wrapping.
    EXPECT_EQ(ui.events[ui.events.size() - 3], kHide) << c.address;
    EXPECT_EQ(ui.events.back(), kClose) << c.address;
  }
}

// A serial frame gets one attempt where TCP allows three. Record 1 passes, the refused record 2
// ends the call with -3, and neither a repeat nor a closing frame follows, so the log stops at 2.
TEST_F(PluDownload, SerialLinkTriesEachFrameOnce) {
  SimProcess sim = SimProcess::Serial(5, {"--fault", "refuse:frame=2"});
  const std::string file = File(std::string(kLine1) + "\n" + kLine2 + "\n");
  EXPECT_EQ(Call(false, 1, "", file, 5, ',', 1, 0), -3);
  EXPECT_EQ(sim.LogLines().size(), 2u);
  EXPECT_EQ(sim.Store().Of(sim::CmdAllPlu).records.size(), 1u);
  EXPECT_EQ(ui.events.back(), kClose);
}

TEST_F(PluDownload, ProgressOfThreeRecords) {
  SimProcess sim = SimProcess::Tcp("127.4.5.1");
  // The third line has the same PLU number as the first. It is sent all the same, because lines
  // are counted and duplicates are not merged.
  const std::string file = File(std::string(kLine1) + "\n" + kLine2 + "\n" + kLine1 + "\n");
  EXPECT_EQ(Tcp(sim.address(), file), 3);
  EXPECT_EQ(ui.events, (std::vector<std::string>{Show("正在读文件" + file), Show("正在发送PLU"),
                                                 Show("正在发送第1条PLU"), Show("正在发送第2条PLU"),
                                                 Show("正在发送第3条PLU"), kHide,
                                                 Message("发送PLU成功,共发送3条PLU"), kClose}));
}

TEST_F(PluDownload, ShowMsgOtherThanOneShowsNothing) {
  const std::string file = File(std::string(kLine1) + "\n" + kLine2 + "\n");
  // Only the value 1 turns messages on; 2 and -1 show that other nonzero values count as off.
  const struct {
    int32_t show;
    const char* address;
  } cases[] = {{0, "127.4.5.2"}, {2, "127.4.5.3"}, {-1, "127.4.5.4"}};
  for (const auto& c : cases) {
    // The first download's three frames pass; the next download's are refused.
    SimProcess sim = SimProcess::Tcp(c.address, {"--fault", "refuse:frame=4-"});
    EXPECT_EQ(Tcp(sim.address(), file, 0, c.show), 2) << c.show;
    EXPECT_EQ(Tcp(sim.address(), file, 0, c.show), -3) << c.show;
    EXPECT_EQ(Tcp(sim.address(), dir_.File("none.txt"), 0, c.show), -5) << c.show;
    EXPECT_EQ(Tcp(sim.address(), File("\n", "blank.txt"), 0, c.show), -5) << c.show;
    // The events are not cleared between the calls, so this one check covers a success, a refused
    // transfer, a missing file and a blank one.
    EXPECT_TRUE(ui.events.empty()) << c.show;
  }
}

// The scale takes the host's code-page-936 names as they stand.
TEST_F(PluDownload, ChineseNamesTravelAsZonePositionCodes) {
  SimProcess sim = SimProcess::Tcp("127.4.6.1");
  // 苹果 and 鸡蛋 in code page 936, the semicolon as separator.
  const std::string file = File(
      "7;100;\xC6\xBB\xB9\xFB;3.5;1;0;0;0;0;0;0;0;0;0;0\n"
      "8;101;\xBC\xA6\xB5\xB0 x;9.9;1;0;0;0;0;0;0;0;0;0;0\n");
  EXPECT_EQ(Call(false, 1, sim.address(), file, 0, ';', 1, 0), 2);
  const auto& stored = sim.Store().Of(sim::CmdAllPlu);
  ASSERT_EQ(stored.records.size(), 2u);
  // The lines carry the PLU numbers 7 and 8, yet the records are found under 1 and 2: the store is
  // keyed by frame number, not by the record's first field.
  const Bytes& r1 = stored.records.at(1);
  // Names fill two-byte slots from byte 10 on. A two-byte character becomes (first - A0) × 100 +
  // (second - A0), so C6 BB gives 38 × 100 + 27 = 3827, or 0E F3. A single byte becomes its value
  // plus 68, so x (120) gives 188. Unused slots are 0.
  const Bytes& r2 = stored.records.at(2);
  // 苹 C6 BB: zone 38, position 27, 3827; 果 B9 FB: 2591.
  EXPECT_EQ(Bytes(r1.begin() + 10, r1.begin() + 16), (Bytes{0x0E, 0xF3, 0x0A, 0x1F, 0, 0}));
  // 鸡 BC A6: 2806; 蛋 B5 B0: 2116; then the space (100) and x (188).
  EXPECT_EQ(Bytes(r2.begin() + 10, r2.begin() + 20),
            (Bytes{0x0A, 0xF6, 0x08, 0x44, 0x00, 0x64, 0x00, 0xBC, 0, 0}));
  // The price sits in bytes 34 to 37, high byte first, in hundredths.
  EXPECT_EQ(Bytes(r1.begin() + 34, r1.begin() + 38), (Bytes{0, 0, 0x01, 0x5E}));  // 350
  EXPECT_EQ(Bytes(r2.begin() + 34, r2.begin() + 38), (Bytes{0, 0, 0x03, 0xDE}));  // 990
}

// The simulator takes only PLU records that are whole: what the downloads above
// got accepted was checked record by record.
TEST_F(PluDownload, ScaleChecksEveryRecord) {
  in_process = false;  // no export is called
  SimProcess sim = SimProcess::Tcp("127.4.7.1");
  nvx::link::LinkState& s = nvx::link::Link();
  // Set by hand because no export passes the flag in here; the refusal messages expected below
  // depend on it.
  s.ShowMsgFlag = 1;
  ASSERT_EQ(nvx::link::OpenLink({.tcp = true, .ip = sim.address()}), NVX_RESULT_OK);
  struct Case {
    Bytes record;
    bool accepted;
    std::vector<std::string> ui;
  };
  Bytes bad_sum = RecordA(1);
  // Flipping one bit spoils only the record's own checksum. The frame is built around the changed
  // bytes afterwards, so the scale has to look inside the record to refuse it.
  bad_sum.back() ^= 0x01;
  Bytes odd_size = RecordA(1);
  // A leading zero does not change the sum, which leaves the length as the only thing wrong.
  odd_size.insert(odd_size.begin(), 0x00);  // 57 bytes, checksum still right
  const Case cases[] = {
      {bad_sum, false, {Message("单条PLU校验和错")}},
      {odd_size, false, {Message("长度错")}},
      {RecordA(1), true, {}},
  };
  for (const Case& c : cases) {
    ui.clear();
    // A list has one record size, so the 57-byte case cannot share a list with the 56-byte ones.
    nvx::records::RecordList list;
    list.Append(c.record);
    std::vector<uint8_t> buffer(nvx::link::kFrameBufferSize, 0);
    const nvx::records::DataFrame frame =
        nvx::records::BuildDataFrame(list, {0, 1, sim::CmdAllPlu}, 1, 1, buffer);
    // SendFrame makes a single attempt, hence one message per refusal. The link outlives both
    // refusals and still carries the third frame.
    EXPECT_EQ(nvx::link::SendFrame(nvx::link::FrameText(buffer, frame.length)), c.accepted)
        << c.record.size();
    EXPECT_EQ(ui.events, c.ui);
  }
  // The link state is shared by the process, so a connection opened by hand is also released by
  // hand.
  s.ReleaseLinks();
  const auto& stored = sim.Store().Of(sim::CmdAllPlu);
  ASSERT_EQ(stored.records.size(), 1u);
  EXPECT_EQ(stored.records.at(1), RecordA(1));
}

}  // namespace
