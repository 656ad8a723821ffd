// The downloads of the numbered tables and texts against the simulator: DownSPZ,
// Downbm, DownOperator, Downsmxx, Downcf, Downkzxx1 and Downkzxx2 over TCP on
// loopback and over a pty pair.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "norvatelix.h"
#include "platform/seam.h"
#include "record_files.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// One logged frame, reduced to the head fields that the tests compare. A count of 0 marks the
// closing frame of a download, whose index is that of the last record.
struct SeenFrame {
  uint8_t station;
  uint8_t command;
  int index;
  int count;
  std::size_t chars;  // on the wire, STX and ETX included
};

// The log holds a frame as hex bytes without STX and ETX. Nine bytes are the least: eight of head
// and one checksum. Byte 2 is the station, byte 4 the command, bytes 5 and 6 the index with the
// high byte first, byte 7 the count. Each byte takes two characters on the wire, so nine bytes
// give 2 * 9 + 2 = 20.
SeenFrame Parse(const std::string& log_line) {
  const Bytes b = FromHex(log_line);
  EXPECT_GE(b.size(), 9u) << log_line;
  // EXPECT_GE only records the failure and goes on, so this return is what keeps the indexing
  // below within the line.
  if (b.size() < 9) return {};
  return {b[2], b[4], b[5] << 8 | b[6], b[7], 2 * b.size() + 2};
}

std::vector<SeenFrame> Frames(const SimProcess& sim) {
  std::vector<SeenFrame> frames;
  for (const std::string& line : sim.LogLines()) frames.push_back(Parse(line));
  return frames;
}

// The (index, count) of every frame of `command` in the log.
std::vector<std::pair<int, int>> IndexCounts(const SimProcess& sim, uint8_t command) {
  std::vector<std::pair<int, int>> out;
  for (const SeenFrame& f : Frames(sim)) {
    if (f.command == command) out.emplace_back(f.index, f.count);
  }
  return out;
}

// The name is fixed, so a second call for the same simulator replaces the file. Binary mode keeps
// line ends and code page 936 bytes as given, and the temporary stream is closed at the end of its
// statement, before a download opens the path.
std::string Write(const SimProcess& sim, const std::string& text) {
  const std::string path = sim.dir() + "/input.txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The version query as logged over TCP: station 1, command 2C, index 1, count 1. The last byte is
// the complement of the sum of the others: 01 + 01 + 2C + 01 + 01 = 30, and its complement is CF.
const std::string kVersionTcp = "00 00 01 01 2C 00 01 01 CF";

using Download8 = int32_t(NVX_CALL*)(int32_t, int32_t, const char*, const char*, int32_t, int32_t,
                                     int32_t, int32_t);
using Download7 = int32_t(NVX_CALL*)(int32_t, int32_t, const char*, const char*, int32_t, int32_t,
                                     int32_t);

// One of the downloads, called over TCP/IP with ShowMsg 1.
using Call = std::function<int32_t(const SimProcess&, const std::string&)>;

// The suites are named after the exports they test, so the calls below name
// the exports with their scope: ::DownSPZ.
class NumberedDownloadTest : public CallTest {
 protected:
  // Passes 7 as the station, yet the frames logged over TCP carry 01, as kVersionTcp shows. In the
  // serial tests the second argument does appear in the frames.
  int32_t Tcp8(Download8 f, const SimProcess& sim, const std::string& file, int32_t query,
               int32_t show = 1) {
    return Checked(
        [&] { return f(0, 7, sim.address().c_str(), file.c_str(), 0, ',', show, query); });
  }

  int32_t Tcp7(Download7 f, const SimProcess& sim, const std::string& file, int32_t show = 1) {
    return Checked([&] { return f(0, 7, sim.address().c_str(), file.c_str(), 0, ',', show); });
  }

  // Fixes the query argument and leaves ShowMsg at 1, so that a table of cases can call downloads
  // of both signatures alike. The result holds `this` and must not outlive the test.
  Call Tcp8Call(Download8 f, int32_t query) {
    return [this, f, query](const SimProcess& sim, const std::string& file) {
      return Tcp8(f, sim, file, query);
    };
  }
  // These downloads take no query argument; the tests below expect them to ask for the version on
  // each call.
  Call Tcp7Call(Download7 f) {
    return [this, f](const SimProcess& sim, const std::string& file) { return Tcp7(f, sim, file); };
  }
};

using DownSPZ = NumberedDownloadTest;
using DownOperator = NumberedDownloadTest;
using Downbm = NumberedDownloadTest;
using Downkzxx1 = NumberedDownloadTest;
using Downkzxx2 = NumberedDownloadTest;
using DownkzxxBoth = NumberedDownloadTest;
using Downsmxx = NumberedDownloadTest;
using Downcf = NumberedDownloadTest;
using NumberedDownloads = NumberedDownloadTest;

// The progress texts of a download that went through, then its success message.
std::vector<std::string> SuccessUi(const std::string& file, const std::string& link_open,
                                   const std::string& tail, const std::vector<int>& indices,
                                   const std::string& success) {
  // `indices` holds the first record index of each data frame. The closing frame has no progress
  // text: ten records in fours give 1, 5 and 9, and nothing for the frame (10, 0).
  std::vector<std::string> ui = {"progress: 正在读文件" + file, "progress: " + link_open};
  for (int index : indices) ui.push_back("progress: 正在发送第" + std::to_string(index) + tail);
  ui.insert(ui.end(), {"hide", "message: " + success, "close"});
  return ui;
}

// --- DownSPZ ----------------------------------------------------------------------

TEST_F(DownSPZ, QueryVersionZeroRefusesWithoutAskingOrReading) {
  SimProcess sim = SimProcess::Tcp("127.8.1.1");
  const std::string file = Write(sim, NumberedLines(3, "G"));
  // The file is there and good, so the refusal comes from the query argument alone. The empty log
  // shows that nothing was sent.
  EXPECT_EQ(Tcp8(::DownSPZ, sim, file, 0), NVX_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(ui.events, std::vector<std::string>{"message: 此秤没有商品组功能!"});
  EXPECT_TRUE(sim.LogLines().empty());
}

TEST_F(DownSPZ, MissingFileComesFirstWhateverQueryVersionHolds) {
  SimProcess sim = SimProcess::Tcp("127.8.1.2");
  const std::string file = sim.dir() + "/none.txt";
  // 0 is the telling value: it would give NOT_SUPPORTED if the argument were looked at before the
  // file.
  for (int32_t query : {0, 1, -1}) {
    ui.clear();
    EXPECT_EQ(Tcp8(::DownSPZ, sim, file, query), NVX_RESULT_NO_INPUT);
    EXPECT_EQ(ui.events, std::vector<std::string>{"message: " + file + "文件不存在"});
  }
  EXPECT_TRUE(sim.LogLines().empty());
}

TEST_F(DownSPZ, AnyOtherQueryVersionSendsWithoutAsking) {
  struct Case {
    const char* address;
    int32_t query;
  };
  // Each case starts its own simulator on its own loopback address, so logs and stores do not mix.
  for (const Case& c : {Case{"127.8.1.3", 1}, Case{"127.8.1.4", -1}}) {
    SCOPED_TRACE(c.query);
    SimProcess sim = SimProcess::Tcp(c.address);
    const std::string file = Write(sim, NumberedLines(10, "Fruit"));
    ui.clear();
    EXPECT_EQ(Tcp8(::DownSPZ, sim, file, c.query), 10);
    // Ten records go out four to a frame, so the frames start at 1, 5 and 9 and the last holds
    // two. The closing frame repeats the last index, 10, with count 0.
    EXPECT_EQ(IndexCounts(sim, sim::CmdCommodityGroups),
              (std::vector<std::pair<int, int>>{{1, 4}, {5, 4}, {9, 2}, {10, 0}}));
    EXPECT_EQ(sim.LogLines().size(), 4u) << "no version query";
    EXPECT_EQ(ui.events, SuccessUi(file, "正在发送商品组", "条商品组", {1, 5, 9},
                                   "发送商品组成功,共发送10条商品组"));
    const SimStore store = sim.Store();
    const SimStore::Command groups = store.Of(sim::CmdCommodityGroups);
    ASSERT_EQ(groups.records.size(), 10u);
    for (const auto& [index, record] : groups.records) {
      // A record is the number in two bytes, then two bytes per character. For these letters the
      // code is the ASCII value plus 0x44: 'F' is 0x46 and gives 00 8A.
      Bytes expected = {
          0x00, static_cast<uint8_t>(index), 0x00, 0x8A, 0x00, 0xB6, 0x00, 0xB9, 0x00, 0xAD, 0x00,
          0xB8};  // Fruit
      // The rest of the 26 bytes must be zero, so leftovers of a longer text would show.
      expected.resize(26, 0);
      EXPECT_EQ(ToHex(record), ToHex(expected));
    }
    ASSERT_EQ(groups.closings.size(), 1u);
    EXPECT_TRUE(groups.closings[0].ok);
    EXPECT_EQ(groups.closings[0].index, 10u);
  }
}

TEST_F(DownSPZ, LoadsTheFirstHundredGroups) {
  SimProcess sim = SimProcess::Tcp("127.8.1.5");
  const std::string file = Write(sim, NumberedLines(130, "G"));
  // The file has 130 good lines, and the result counts the records sent, not the lines read. 100
  // records make 25 frames of four, the last starting at 97, and the closing frame is the 26th.
  EXPECT_EQ(Tcp8(::DownSPZ, sim, file, 1, 0), 100);
  const std::vector<std::pair<int, int>> frames = IndexCounts(sim, sim::CmdCommodityGroups);
  ASSERT_EQ(frames.size(), 26u);
  EXPECT_EQ(frames[24], (std::pair<int, int>{97, 4}));
  EXPECT_EQ(frames[25], (std::pair<int, int>{100, 0}));
  EXPECT_EQ(sim.Store().Of(sim::CmdCommodityGroups).records.size(), 100u);
}

TEST_F(DownSPZ, FileWithoutUsableLinesOpensNoLink) {
  SimProcess sim = SimProcess::Tcp("127.8.1.6");
  // An empty line, a blank one and one whose number is not a number. The file is read, hence the
  // progress text, but no text about the link follows.
  const std::string file = Write(sim, "\r\n   \r\nx,A\r\n");
  EXPECT_EQ(Tcp8(::DownSPZ, sim, file, 1), NVX_RESULT_NO_INPUT);
  EXPECT_EQ(ui.events, (std::vector<std::string>{"progress: 正在读文件" + file,
                                                 "message: 文本中没有商品组记录", "close"}));
  EXPECT_TRUE(sim.LogLines().empty());
}

// --- DownOperator -------------------------------------------------------------------

TEST_F(DownOperator, AsksEveryTimeAndNeedsKindD) {
  SimProcess sim = SimProcess::Tcp("127.8.2.1", {"--kind", "x"});
  const std::string file = Write(sim, NumberedLines(5, "Key,1234,2"));
  // The query argument is 0 and the version is asked for all the same; kind "x" then ends the call
  // after that one frame.
  EXPECT_EQ(Tcp8(::DownOperator, sim, file, 0), NVX_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"此秤没有操作员功能!"});
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>{kVersionTcp});
}

TEST_F(DownOperator, SendsFiveOperatorsToKindD) {
  SimProcess sim = SimProcess::Tcp("127.8.2.2", {"--kind", "d"});
  const std::string file = Write(sim, NumberedLines(5, "Key,1234,2"));
  EXPECT_EQ(Tcp8(::DownOperator, sim, file, 0), 5);
  const std::vector<std::string> log = sim.LogLines();
  // One version query, two data frames with 4 and 1 records, and the closing frame.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], kVersionTcp);
  EXPECT_EQ(IndexCounts(sim, sim::CmdOperators),
            (std::vector<std::pair<int, int>>{{1, 4}, {5, 1}, {5, 0}}));
  EXPECT_EQ(ui.events, SuccessUi(file, "正在发送操作员", "条操作员", {1, 5},
                                 "发送操作员成功,共发送5条操作员"));
  const SimStore store = sim.Store();
  ASSERT_EQ(store.Of(sim::CmdOperators).records.size(), 5u);
  // The number 5, then "Key" in five places of two bytes with the unused ones zero, then 1234 as
  // 04 D2, then 2 in one byte.
  EXPECT_EQ(ToHex(store.Of(sim::CmdOperators).records.at(5)),
            "00 05 00 8F 00 A9 00 BD 00 00 00 00 04 D2 02");
}

TEST_F(DownOperator, OverTheSerialLinkSaysItsOwnLinkText) {
  SimProcess sim = SimProcess::Serial(3, {"--kind", "d"});
  const std::string file = Write(sim, NumberedLines(5, "Key"));
  // Over the serial link the second argument is the station and the fifth matches the number given
  // to SimProcess::Serial. Both are 3 here; SerialLinkTriesAFrameOnce uses 9 and 4 to tell them
  // apart.
  const int32_t result =
      Checked([&] { return ::DownOperator(0, 3, "", file.c_str(), 3, ',', 1, 0); });
  EXPECT_EQ(result, 5);
  const std::vector<SeenFrame> frames = Frames(sim);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].command, sim::CmdVersion);
  for (const SeenFrame& f : frames) EXPECT_EQ(f.station, 3);
  EXPECT_EQ(sim.LogLines().back(), "00 00 03 03 17 00 05 00 DD");
  // The link text differs from the one over TCP/IP, 正在下发 instead of 正在发送; the rest of the sequence
  // is the same.
  EXPECT_EQ(ui.events, SuccessUi(file, "正在下发操作员", "条操作员", {1, 5},
                                 "发送操作员成功,共发送5条操作员"));
}

TEST_F(DownOperator, FailedVersionQueryEndsTheCall) {
  // The simulator closes the link on the version query. The call must then report a failed send,
  // not an unsupported scale, and no operator frame may follow.
  SimProcess sim = SimProcess::Tcp("127.8.2.3", {"--kind", "d", "--fault", "close:cmd=0x2C"});
  const std::string file = Write(sim, NumberedLines(5, "Key"));
  EXPECT_EQ(Tcp8(::DownOperator, sim, file, 1), NVX_RESULT_SEND_FAILED);
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages().back(), "要秤的版本号失败!");
  for (const SeenFrame& f : Frames(sim)) EXPECT_EQ(f.command, sim::CmdVersion);
}

// --- Downbm -------------------------------------------------------------------------

TEST_F(Downbm, FreshProcessWithoutQueryIsKindX) {
  SimProcess sim = SimProcess::Tcp("127.8.3.1", {"--kind", "d"});
  const std::string file = Write(sim, NumberedLines(3, "Dept"));
  // The simulator would answer "d", but with query 0 it is not asked, so the kind held by the
  // process decides. This holds only as long as no earlier call has left another kind there.
  EXPECT_EQ(Tcp8(::Downbm, sim, file, 0), NVX_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(ui.events, std::vector<std::string>{"message: 此秤没有部门功能!"});
  EXPECT_TRUE(sim.LogLines().empty());
}

TEST_F(Downbm, KindsXAndAHaveNoDepartments) {
  struct Case {
    const char* address;
    const char* kind;
    int32_t result;
  };
  // The "d" and "b" rows are accepted; a negative result marks the rows that must end after the
  // version query.
  const Case cases[] = {
      {"127.8.3.2", "a", NVX_RESULT_NOT_SUPPORTED},
      {"127.8.3.3", "x", NVX_RESULT_NOT_SUPPORTED},
      {"127.8.3.4", "d", 6},
      {"127.8.3.5", "b", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SimProcess sim = SimProcess::Tcp(c.address, {"--kind", c.kind});
    const std::string file = Write(sim, NumberedLines(6, "Dept"));
    ui.clear();
    EXPECT_EQ(Tcp8(::Downbm, sim, file, 1), c.result);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], kVersionTcp);
    if (c.result < 0) {
      EXPECT_EQ(log.size(), 1u);
      EXPECT_EQ(ui.events, std::vector<std::string>{"message: 此秤没有部门功能!"});
      continue;
    }
    EXPECT_EQ(IndexCounts(sim, sim::CmdDepartments),
              (std::vector<std::pair<int, int>>{{1, 4}, {5, 2}, {6, 0}}));
    EXPECT_EQ(ui.events,
              SuccessUi(file, "正在发送部门", "条部门", {1, 5}, "发送部门成功,共发送6条部门"));
    EXPECT_EQ(sim.Store().Of(sim::CmdDepartments).records.size(), 6u);
  }
}

TEST_F(Downbm, KindLearnedEarlierStaysForCallsWithoutQuery) {
  SimProcess sim = SimProcess::Tcp("127.8.3.6", {"--kind", "d"});
  const std::string file = Write(sim, NumberedLines(2, "Dept"));
  // The first call is there to teach the process kind "d". Downbm with query 0 would be refused
  // without it, as the fresh-process test shows.
  EXPECT_EQ(Tcp8(::DownOperator, sim, file, 0, 0), 2);  // asks: kind "d"
  EXPECT_EQ(Tcp8(::Downbm, sim, file, 0, 0), 2);
  int version_frames = 0;
  // The comparison adds 1 for each version query. The total must be 1, from DownOperator alone.
  for (const SeenFrame& f : Frames(sim)) version_frames += f.command == sim::CmdVersion;
  EXPECT_EQ(version_frames, 1);
}

// --- Downkzxx1 and Downkzxx2 ----------------------------------------------------------

TEST_F(Downkzxx1, SendsOneRecordPerFrameToVersion201) {
  SimProcess sim = SimProcess::Tcp("127.8.4.1", {"--kind", "d", "--version", "201"});
  // The lines are numbered 7, 8 and 9, but the frames below count 1, 2, 3: the frame index is the
  // place in the list, and the file's number travels inside the record.
  const std::string file = Write(sim, "7,AB,C,D,E\r\n8,AB\r\n9,A,B,C,D\r\n");
  EXPECT_EQ(Tcp7(::Downkzxx1, sim, file), 3);
  const std::vector<SeenFrame> frames = Frames(sim);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].command, sim::CmdVersion);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(frames[i].command, sim::CmdExtInfo1);
    EXPECT_EQ(frames[i].index, i);
    EXPECT_EQ(frames[i].count, 1);
    // A record of 512 bytes with eight of head and one checksum is 521 bytes, so 2 * 521 + 2 =
    // 1044 characters.
    EXPECT_EQ(frames[i].chars, 1044u);
  }
  EXPECT_EQ(sim.LogLines().back(), "00 00 01 01 33 00 03 00 C7");
  EXPECT_EQ(ui.events, SuccessUi(file, "正在发送扩展信息1", "条扩展信息1", {1, 2, 3},
                                 "发送扩展信息1成功,共发送3条扩展信息1"));
  const SimStore store = sim.Store();
  // The number 7, then the texts AB, C, D and E with 27 0F between neighbours and none after the
  // last. Zeros fill the record to 512 bytes.
  Bytes first = FromHex("00 07 00 85 00 86 27 0F 00 87 27 0F 00 88 27 0F 00 89");
  first.resize(512, 0);
  EXPECT_EQ(ToHex(store.Of(sim::CmdExtInfo1).records.at(1)), ToHex(first));
  EXPECT_TRUE(store.Of(sim::CmdExtInfo1).closings.at(0).ok);
}

TEST_F(Downkzxx1, CutTextsStillFitTheRecord) {
  SimProcess sim = SimProcess::Tcp("127.8.4.2", {"--kind", "d", "--version", "250"});
  std::string zhong;  // 中 in code page 936
  for (int i = 0; i < 200; ++i) zhong += "\xD6\xD0";
  // The first two texts have 201 and 200 characters, far more than fit. After the two number bytes
  // 510 are left, room for 255 codes: 252 characters and three separators.
  const std::string file = Write(sim, "1,A" + zhong + "," + std::string(200, 'B') + ",C,D\r\n");
  EXPECT_EQ(Tcp7(::Downkzxx1, sim, file, 0), 1);
  // The simulator reads the four texts back; it has accepted and stored the record.
  const Bytes record = sim.Store().Of(sim::CmdExtInfo1).records.at(1);
  ASSERT_EQ(record.size(), 512u);
  // Text 1 gives up two characters so that texts 3 and 4 keep one each:
  // 125 + 125 + 1 + 1 characters fill the record to its last byte.
  EXPECT_EQ(ToHex(Bytes(record.begin() + 2, record.begin() + 6)), "00 85 15 48");
  // Text 1 takes 125 * 2 = 250 bytes from offset 2, so its last character is at 250, the separator
  // at 252 and the first B at 254. Text 2 ends at 504, which leaves the last eight bytes for
  // separator, C, separator and D.
  EXPECT_EQ(ToHex(Bytes(record.begin() + 250, record.begin() + 256)), "15 48 27 0F 00 86");
  EXPECT_EQ(ToHex(Bytes(record.begin() + 500, record.end())),
            "00 86 00 86 27 0F 00 87 27 0F 00 88");
}

TEST_F(Downkzxx2, SendsFourRecordsPerFrame) {
  SimProcess sim = SimProcess::Tcp("127.8.4.3", {"--kind", "d", "--version", "201"});
  const std::string file = Write(sim, NumberedLines(10, "Info"));
  EXPECT_EQ(Tcp7(::Downkzxx2, sim, file), 10);
  std::vector<SeenFrame> frames = Frames(sim);
  ASSERT_EQ(frames.size(), 5u);
  // Four records of 122 bytes and nine bytes of head and checksum are 497 bytes, so 2 * 497 + 2 =
  // 996 characters. The last frame holds two records: 2 * (9 + 244) + 2 = 508.
  EXPECT_EQ(frames[1].chars, 996u);
  EXPECT_EQ(frames[2].chars, 996u);
  EXPECT_EQ(frames[3].chars, 508u);
  EXPECT_EQ(IndexCounts(sim, sim::CmdExtInfo2),
            (std::vector<std::pair<int, int>>{{1, 4}, {5, 4}, {9, 2}, {10, 0}}));
  EXPECT_EQ(sim.LogLines().back(), "00 00 01 01 34 00 0A 00 BF");
  EXPECT_EQ(ui.events, SuccessUi(file, "正在发送扩展信息2", "条扩展信息2", {1, 5, 9},
                                 "发送扩展信息2成功,共发送10条扩展信息2"));
  EXPECT_EQ(sim.Store().Of(sim::CmdExtInfo2).records.size(), 10u);
}

TEST_F(DownkzxxBoth, NeedVersionAbove200OfKindD) {
  struct Case {
    const char* address;
    std::vector<std::string> args;
  };
  // Each row misses one condition: version 200 is the highest that is still refused, 300 does not
  // help kind "a", and version 0 fails for kind "d".
  const Case cases[] = {
      {"127.8.4.4", {"--kind", "d", "--version", "200"}},
      {"127.8.4.5", {"--kind", "a", "--version", "300"}},
      {"127.8.4.6", {"--kind", "d", "--version", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SimProcess sim = SimProcess::Tcp(c.address, c.args);
    const std::string file = Write(sim, NumberedLines(3, "Info,B,C,D"));
    for (Download7 f : {Download7{::Downkzxx1}, Download7{::Downkzxx2}}) {
      ui.clear();
      EXPECT_EQ(Tcp7(f, sim, file), NVX_RESULT_NOT_SUPPORTED);
      EXPECT_EQ(ui.events, std::vector<std::string>{"message: 此秤没有此功能!"});
    }
    // One query for each of the two calls: the second asks again and does not rely on what the
    // first one learned.
    EXPECT_EQ(sim.LogLines(), (std::vector<std::string>{kVersionTcp, kVersionTcp}));
  }
}

// --- Downsmxx and Downcf --------------------------------------------------------------

TEST_F(Downsmxx, FreshProcessSendsTheShortForm) {
  SimProcess sim = SimProcess::Tcp("127.8.5.1");
  const std::string file = Write(sim, NumberedLines(300, "Apple"));
  // Without a query the kind is still unknown and the short form is sent. It holds the number in
  // one byte, and 255 of the 300 lines go out, the highest number a byte can hold.
  EXPECT_EQ(Tcp8(::Downsmxx, sim, file, 0, 0), 255);
  const std::vector<SeenFrame> frames = Frames(sim);
  ASSERT_EQ(frames.size(), 256u);
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(frames[i].command, sim::CmdDescriptions);
    ASSERT_EQ(frames[i].index, i + 1);
    ASSERT_EQ(frames[i].count, 1);
    // Nine bytes of head and checksum and a record of 97 bytes, 214 characters in all.
    ASSERT_EQ(frames[i].chars, 2u * (9 + 97) + 2);
  }
  EXPECT_EQ(frames[255].index, 255);
  EXPECT_EQ(frames[255].count, 0);
  const SimStore store = sim.Store();
  ASSERT_EQ(store.Of(sim::CmdDescriptions).records.size(), 255u);
  const Bytes twelfth = store.Of(sim::CmdDescriptions).records.at(12);
  // The short form starts with the single byte 0C for number 12; the two-byte characters of
  // "Apple" follow directly.
  EXPECT_EQ(ToHex(Bytes(twelfth.begin(), twelfth.begin() + 11)),
            "0C 00 85 00 B4 00 B4 00 B0 00 A9");
}

TEST_F(Downsmxx, KindDGetsTheLongForm) {
  SimProcess sim = SimProcess::Tcp("127.8.5.2", {"--kind", "d"});
  const std::string file = Write(sim, NumberedLines(3, "Apple"));
  EXPECT_EQ(Tcp8(::Downsmxx, sim, file, 1), 3);
  const std::vector<SeenFrame> frames = Frames(sim);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].command, sim::CmdVersion);
  // (264 - 2) / 2 - 9 leaves a record of 122 bytes, against 97 in the short form.
  EXPECT_EQ(frames[1].chars, 264u);
  EXPECT_EQ(IndexCounts(sim, sim::CmdDescriptions),
            (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {3, 0}}));
  EXPECT_EQ(ui.events, SuccessUi(file, "正在发送说明信息", "条说明信息", {1, 2, 3},
                                 "发送说明信息成功,共发送3条说明信息"));
  // Six bytes printed as hex with blanks between them take 17 characters. The number now fills two
  // bytes, 00 02, before the text.
  EXPECT_EQ(ToHex(sim.Store().Of(sim::CmdDescriptions).records.at(2)).substr(0, 17),
            "00 02 00 85 00 B4");
}

TEST_F(Downcf, FreshProcessWithoutQueryRefuses) {
  SimProcess sim = SimProcess::Tcp("127.8.6.1", {"--kind", "d"});
  const std::string file = Write(sim, NumberedLines(6, "Salt"));
  // The simulator is of kind "d", which Downcf accepts, but query 0 means that it is never asked.
  EXPECT_EQ(Tcp8(::Downcf, sim, file, 0), NVX_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(ui.events, std::vector<std::string>{"message: 此秤没有成份功能!"});
  EXPECT_TRUE(sim.LogLines().empty());
}

TEST_F(Downcf, SendsSixIngredientsToKindD) {
  SimProcess sim = SimProcess::Tcp("127.8.6.2", {"--kind", "d"});
  const std::string file = Write(sim, NumberedLines(6, "\xD1\xCE"));  // 盐
  EXPECT_EQ(Tcp8(::Downcf, sim, file, 1), 6);
  EXPECT_EQ(IndexCounts(sim, sim::CmdIngredients),
            (std::vector<std::pair<int, int>>{{1, 4}, {5, 2}, {6, 0}}));
  EXPECT_EQ(ui.events, SuccessUi(file, "正在发送成份信息", "条成份信息", {1, 5},
                                 "发送成份信息成功,共发送6条成份信息"));
  const SimStore store = sim.Store();
  ASSERT_EQ(store.Of(sim::CmdIngredients).records.size(), 6u);
  // The number 6 in two bytes, then one two-byte code for the character that takes two bytes in
  // the file.
  EXPECT_EQ(ToHex(store.Of(sim::CmdIngredients).records.at(6)).substr(0, 11), "00 06 13 52");
}

TEST_F(Downcf, KindOtherThanDIsRefusedAfterTheQuery) {
  SimProcess sim = SimProcess::Tcp("127.8.6.3", {"--kind", "a"});
  const std::string file = Write(sim, NumberedLines(6, "Salt"));
  EXPECT_EQ(Tcp8(::Downcf, sim, file, 1), NVX_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>{kVersionTcp});
}

// --- Refused frames -------------------------------------------------------------------

// Each download with its closing frame refused: three attempts over TCP/IP,
// then its failure text and -3, though every data frame was accepted.
TEST_F(NumberedDownloads, RefusedClosingFrameFailsTheCall) {
  struct Case {
    const char* name;
    const char* address;
    Call call;
    int records;
    // Downloads that ask for the version have one frame more. Five records in fours are two data
    // frames, so the closing frame is number 3 for DownSPZ and 4 for Downbm; Downsmxx sends one
    // record per frame and reaches 4 with two records.
    int closing_frame_no;  // counted from the first frame the scale receives
    const char* failure;
  };
  const Case cases[] = {
      {"DownSPZ", "127.8.7.1", Tcp8Call(::DownSPZ, 1), 5, 3, "发送商品组失败"},
      {"Downbm", "127.8.7.2", Tcp8Call(::Downbm, 1), 5, 4, "发送部门失败"},
      {"DownOperator", "127.8.7.3", Tcp8Call(::DownOperator, 0), 5, 4, "发送操作员失败"},
      {"Downsmxx", "127.8.7.4", Tcp8Call(::Downsmxx, 1), 2, 4, "发送说明信息失败"},
      {"Downcf", "127.8.7.5", Tcp8Call(::Downcf, 1), 5, 4, "发送成份信息失败"},
      {"Downkzxx1", "127.8.7.6", Tcp7Call(::Downkzxx1), 2, 4, "发送扩展信息1失败"},
      {"Downkzxx2", "127.8.7.7", Tcp7Call(::Downkzxx2), 5, 4, "发送扩展信息2失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trailing "-" makes the fault last from that frame on, so the repeats of the closing
    // frame are refused as well. Without it a second attempt could succeed.
    SimProcess sim =
        SimProcess::Tcp(c.address, {"--kind", "d", "--version", "201", "--fault",
                                    "refuse:frame=" + std::to_string(c.closing_frame_no) + "-"});
    const std::string file = Write(sim, NumberedLines(c.records, "T,B,C,D"));
    ui.clear();
    EXPECT_EQ(c.call(sim, file), NVX_RESULT_SEND_FAILED);
    const std::vector<std::string> log = sim.LogLines();
    // The frames before the closing one, then three attempts at it: with number 4 that is 3 + 3 =
    // 6, or 4 + 2.
    ASSERT_EQ(log.size(), static_cast<std::size_t>(c.closing_frame_no + 2));
    const SeenFrame closing = Parse(log.back());
    EXPECT_EQ(closing.index, c.records);
    EXPECT_EQ(closing.count, 0);
    EXPECT_EQ(log[log.size() - 3], log.back());
    EXPECT_EQ(log[log.size() - 2], log.back());
    ASSERT_GE(ui.events.size(), 3u);
    // Only the end is compared, because the progress texts before it differ from one download to
    // the next.
    EXPECT_EQ(std::vector<std::string>(ui.events.end() - 3, ui.events.end()),
              (std::vector<std::string>{"hide", std::string("message: ") + c.failure, "close"}));
    // The data frames were accepted before the closing one failed, so the scale holds all the
    // records although the call reports a failure.
    EXPECT_EQ(sim.Store().Of(Parse(log.back()).command).records.size(),
              static_cast<std::size_t>(c.records));
  }
}

// A file that gives no record: the empty-list message and -5, no link for the transfer.
TEST_F(NumberedDownloads, FileWithoutRecordsSendsNothing) {
  struct Case {
    const char* name;
    const char* address;
    Call call;
    // Whether the version is asked for before the file is read. Such a download leaves one query
    // in the log even though the file turns out to be empty.
    bool asks;
    const char* message;
  };
  const Case cases[] = {
      {"DownSPZ", "127.8.8.1", Tcp8Call(::DownSPZ, 1), false, "文本中没有商品组记录"},
      {"Downbm", "127.8.8.2", Tcp8Call(::Downbm, 1), true, "文本中没有部门信息"},
      {"DownOperator", "127.8.8.3", Tcp8Call(::DownOperator, 0), true, "文件中没有操作员记录"},
      {"Downsmxx", "127.8.8.4", Tcp8Call(::Downsmxx, 0), false, "文本中没有说明信息"},
      {"Downcf", "127.8.8.5", Tcp8Call(::Downcf, 1), true, "文本中没有成份信息"},
      {"Downkzxx1", "127.8.8.6", Tcp7Call(::Downkzxx1), true, "文本中没有扩展信息1"},
      {"Downkzxx2", "127.8.8.7", Tcp7Call(::Downkzxx2), true, "文本中没有扩展信息2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim = SimProcess::Tcp(c.address, {"--kind", "d", "--version", "201"});
    // "12a" shows that the number has to be numeric as a whole; a reader that stopped at the
    // letter would take the line as record 12.
    const std::string file = Write(sim, "\r\n  \r\nx,A,B,C,D\r\n12a,B\r\n");
    ui.clear();
    EXPECT_EQ(c.call(sim, file), NVX_RESULT_NO_INPUT);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"progress: 正在读文件" + file,
                                                   std::string("message: ") + c.message, "close"}));
    EXPECT_EQ(sim.LogLines(),
              c.asks ? std::vector<std::string>{kVersionTcp} : std::vector<std::string>{});
  }
}

// Over the serial link a frame gets one attempt.
TEST_F(NumberedDownloads, SerialLinkTriesAFrameOnce) {
  // Frame 1 is the version query, so the fault hits the first data frame, and only that one. A
  // second attempt would be accepted and the call would go through.
  SimProcess sim = SimProcess::Serial(4, {"--kind", "d", "--fault", "refuse:frame=2"});
  const std::string file = Write(sim, NumberedLines(6, "Salt"));
  EXPECT_EQ(Checked([&] { return ::Downcf(0, 9, "", file.c_str(), 4, ',', 1, 1); }),
            NVX_RESULT_SEND_FAILED);
  const std::vector<SeenFrame> frames = Frames(sim);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].command, sim::CmdIngredients);
  EXPECT_EQ(frames[1].station, 9);
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages().back(), "发送成份信息失败");
}

// ShowMsg other than 1 keeps the call silent; the result is the same.
TEST_F(NumberedDownloads, SilentCallsShowNothing) {
  SimProcess sim = SimProcess::Tcp("127.8.7.8", {"--kind", "d", "--version", "201"});
  const std::string file = Write(sim, NumberedLines(5, "T,B,C,D"));
  for (int32_t show : {0, 2, -1}) {
    ui.clear();
    EXPECT_EQ(Tcp8(::DownSPZ, sim, file, 1, show), 5);
    // A refusal is silent too: with these values of ShowMsg the result is the caller's only sign
    // of it.
    EXPECT_EQ(Tcp8(::DownSPZ, sim, file, 0, show), NVX_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(Tcp7(::Downkzxx1, sim, file, show), 5);
    EXPECT_TRUE(ui.events.empty()) << testing::PrintToString(ui.events);
  }
}

}  // namespace
}  // namespace nvx::test
