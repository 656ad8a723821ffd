#include "records/record_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "call_fixture.h"
#include "frame_text.h"
#include "link/frame_codec.h"
#include "link/link_state.h"
#include "platform/seam.h"
#include "record_files.h"
#include "records/numbered.h"
#include "records/plu.h"
#include "records/text_fields.h"
#include "scale-sim/codes.h"

namespace nvx::records {
namespace {

using test::HostFile;

// Lines read by the test kind, in order; every fill call adds one.
std::vector<std::string> filled;

// Two bytes: field 1 as a 16-bit number; a line whose field 1 is no number is dropped.
bool FillNumber(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  filled.push_back(line);
  const std::optional<int32_t> v = FieldToInt(GetField(line, 1, separator));
  if (!v) return false;
  Put16(record, 0, static_cast<uint32_t>(*v));
  return true;
}

// `pattern` repeated to `size` bytes.
std::string Repeat(const std::string& pattern, std::size_t size) {
  std::string text;
  while (text.size() < size) text += pattern;
  text.resize(size);
  return text;
}

std::vector<int> Numbers(const RecordList& list) {
  std::vector<int> out;
  for (std::size_t p = 0; p < list.size(); ++p) out.push_back(list.At(p)[0] << 8 | list.At(p)[1]);
  return out;
}

class LoadRecordsTest : public test::SeamTest {
 protected:
  void SetUp() override {
    SeamTest::SetUp();
    filled.clear();
    platform::TestSeam().on_dispatch = [this] { ++dispatches_; };
  }

  RecordList Load(const std::string& bytes, std::size_t limit = 0, std::size_t table = 0,
                  std::size_t chunk = kReadChunk) {
    HostFile file(bytes);
    RecordList list;
    LoadRecords(list, file.path(), RecordKind{2, FillNumber, limit, table}, ',', chunk);
    return list;
  }

  int dispatches_ = 0;
};

// Every case read from a file and from memory, in pieces of every size up to
// the whole file, so that each byte lands at a piece's end once: a CR ends one
// piece and its LF starts the next, 0x1A comes in a later piece, a line
// outgrows its piece.
TEST_F(LoadRecordsTest, LineRulesHoldAtEveryPieceBoundary) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // the lines that reach the fill, in order
  };
  const std::string long_line = "9," + std::string(40, 'x');
  const Case cases[] = {
      {"LF", "1\n2\n3\n", {"1", "2", "3"}},
      {"CR LF", "1\r\n22\r\n3", {"1", "22", "3"}},
      {"LF and CR LF mixed", "1\n2\r\n3\n4\r\n", {"1", "2", "3", "4"}},
      {"no break at the end", "1\n2", {"1", "2"}},
      {"a lone CR is dropped, no break", "1\r2\n3\r", {"12", "3"}},
      {"CR CR LF", "4\r\r\n5", {"4", "5"}},
      {"0x1A ends the file", "1\n2\n3\x1A\n4\n5\n", {"1", "2", "3"}},
      {"0x1A at a line start",
       "1\n\x1A"
       "2\n",
       {"1"}},
      {"0x1A between CR and LF", "1\r\x1A\n2\n", {"1"}},
      {"a line longer than its piece", long_line + "\r\n8", {long_line, "8"}},
      {"blank lines", "\n  \n1\n\t\r\n\n2\n   ", {"1", "2"}},
      {"only CRs after the last LF", "1\n\r\r", {"1"}},
      {"a zero byte stays in its line", std::string("1\0x\n2", 5), {std::string("1\0x", 3), "2"}},
      {"a dropped line", "1\nx\n3\n", {"1", "x", "3"}},
      {"separator", "7,8\n", {"7,8"}},
  };
  for (const Case& c : cases) {
    std::vector<int> numbers;
    for (const std::string& line : c.lines) {
      if (const auto v = FieldToInt(GetField(line, 1, ','))) numbers.push_back(*v);
    }
    std::vector<std::size_t> chunks = {kReadChunk};
    for (std::size_t chunk = 1; chunk <= c.bytes.size() + 1; ++chunk) chunks.push_back(chunk);
    for (const std::size_t chunk : chunks) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(chunk));
      filled.clear();
      EXPECT_EQ(Numbers(Load(c.bytes, 0, 0, chunk)), numbers);
      EXPECT_EQ(filled, c.lines);
      filled.clear();
      RecordList list;
      LoadRecordText(list, c.bytes, RecordKind{2, FillNumber}, ',', chunk);
      EXPECT_EQ(Numbers(list), numbers);
      EXPECT_EQ(filled, c.lines);
    }
  }
}

// The same PLU lines with LF, with CR LF and with both give the same records
// byte for byte, from a file in any pieces and from memory.
TEST_F(LoadRecordsTest, SameRecordsWhateverTheLineEnds) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) {
    lines.push_back(std::to_string(i) + ",12345,AB" + std::to_string(i) + ",12.34,1,2,7,3,4,5,6");
  }
  auto joined = [&lines](auto line_end) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + line_end(i);
    return text;
  };
  const std::string crlf = joined([](std::size_t) { return "\r\n"; });
  const std::string files[] = {
      joined([](std::size_t) { return "\n"; }),
      joined([](std::size_t i) { return i % 2 == 0 ? "\n" : "\r\n"; }),
      joined([](std::size_t i) { return i % 3 == 0 ? "\r\n" : "\n"; }),
  };
  RecordList want;
  LoadRecordText(want, crlf, kPluRecordA, ',');
  ASSERT_EQ(want.size(), lines.size());
  auto bytes = [](const RecordList& list) {
    return std::vector<uint8_t>(list.At(0), list.At(0) + list.size() * list.record_size());
  };
  for (const std::string& text : files) {
    HostFile file(text);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, kReadChunk}) {
      SCOPED_TRACE(::testing::PrintToString(text.substr(0, 60)) + " in pieces of " +
                   std::to_string(chunk));
      RecordList from_file;
      LoadRecords(from_file, file.path(), kPluRecordA, ',', chunk);
      ASSERT_EQ(from_file.size(), want.size());
      EXPECT_EQ(bytes(from_file), bytes(want));
      RecordList from_text;
      LoadRecordText(from_text, text, kPluRecordA, ',', chunk);
      ASSERT_EQ(from_text.size(), want.size());
      EXPECT_EQ(bytes(from_text), bytes(want));
    }
  }
}

// A file of the limit's lines and then 64 MiB more, through a FIFO: what the
// writer gets in before the loader closes it is one piece and what the pipe
// holds, never the tail.
TEST_F(LoadRecordsTest, ReadsNothingAfterTheLimit) {
  char dir[] = "/tmp/nvx-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/input.txt";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);  // a closed reader shows as EPIPE

  std::string head;
  for (std::size_t i = 1; i <= kGroupLimit; ++i) head += std::to_string(i) + ",G\r\n";
  constexpr std::size_t kTail = 64 << 20;
  std::size_t tail_written = 0;
  long pipe_size = 0;
  std::thread writer([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    pipe_size = fcntl(fd, F_GETPIPE_SZ);
    std::size_t at = 0;
    while (at < head.size()) {
      const ssize_t n = write(fd, head.data() + at, head.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    const std::string block = Repeat("101,G\r\n", 64 * 1024);
    while (tail_written < kTail) {
      const ssize_t n = write(fd, block.data(), block.size());
      if (n <= 0) break;  // the loader has closed its end
      tail_written += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  RecordList list;
  LoadRecords(list, path, kGroupRecord, ',');
  writer.join();
  sigaction(SIGPIPE, &old, nullptr);
  unlink(path.c_str());
  rmdir(dir);

  ASSERT_EQ(list.size(), kGroupLimit);
  EXPECT_EQ(list.At(kGroupLimit - 1)[1], kGroupLimit);
  ASSERT_GT(pipe_size, 0);
  EXPECT_LE(tail_written, kReadChunk + static_cast<std::size_t>(pipe_size));
}

TEST_F(LoadRecordsTest, BlankFileGivesEmptyListOrZeroTable) {
  EXPECT_TRUE(Load("\n \r\n\t\n").empty());
  const RecordList table = Load("\n \r\n\t\n", 0, 5);
  EXPECT_EQ(Numbers(table), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(table.record_size(), 2u);
}

TEST_F(LoadRecordsTest, ZeroRecordsFollowTheLinesOfATable) {
  EXPECT_EQ(Numbers(Load("4\n5\n", 0, 4)), (std::vector<int>{4, 5, 0, 0}));
  EXPECT_EQ(dispatches_, 2);  // none for the zero records
  EXPECT_EQ(Numbers(Load("4\n5\n6\n", 2, 4)), (std::vector<int>{4, 5, 0, 0}));
}

TEST_F(LoadRecordsTest, LimitStopsReading) {
  // The dropped line does not count; nothing after the line that filled the list is read.
  const RecordList list = Load("1\nbad\n2\n3\nbad\n4\n", 3);
  EXPECT_EQ(Numbers(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(filled, (std::vector<std::string>{"1", "bad", "2", "3"}));
}

TEST_F(LoadRecordsTest, DispatchesAfterEachAppendedRecordOnly) {
  Load("1\n\nbad\n2\n  \n3\n");
  EXPECT_EQ(dispatches_, 3);
  dispatches_ = 0;
  Load("1\n2\n3\n", 2);  // not after the record that reached the limit
  EXPECT_EQ(dispatches_, 1);
}

TEST_F(LoadRecordsTest, AMissingFileRaisesAndAppendsNothing) {
  RecordList list;
  EXPECT_THROW(
      LoadRecords(list, ::testing::TempDir() + "no such file.txt", RecordKind{2, FillNumber}, ','),
      InputFileError);
  EXPECT_TRUE(list.empty());
  EXPECT_THROW(LoadRecords(list, ::testing::TempDir(), RecordKind{2, FillNumber}, ','),
               InputFileError);  // a folder opens but cannot be read
  EXPECT_TRUE(list.empty());
}

TEST_F(LoadRecordsTest, LongLinesAreWhole) {
  const std::string line = "9," + std::string(100000, 'x');
  HostFile file(line + "\n");
  RecordList list;
  LoadRecords(list, file.path(), RecordKind{2, FillNumber}, ',');
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0], line);
}

// One frame's logical bytes, read back from its characters.
struct Frame {
  uint8_t command;
  uint8_t station;
  uint16_t index;
  uint8_t count;
  std::vector<uint8_t> payload;
  std::size_t length;
};

Frame ReadFrame(const std::string& text) {
  const auto length = static_cast<int32_t>(text.size());
  link::ReplyBuffer buffer{};
  std::copy(text.begin(), text.end(), buffer.begin());
  EXPECT_EQ(buffer[0], 0x02);
  EXPECT_EQ(buffer[length - 1], 0x03);
  EXPECT_TRUE(link::CheckFrameSum(buffer, length));
  const test::Bytes bytes = test::Decode(text);
  EXPECT_EQ(bytes[0], 0);  // header byte, twice
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], bytes[3]);
  Frame f{bytes[4], bytes[2], static_cast<uint16_t>(bytes[5] << 8 | bytes[6]),
          bytes[7], {},       text.size()};
  f.payload.assign(bytes.begin() + 8, bytes.end() - 1);
  return f;
}

RecordList Numbered(int n) {
  RecordList list;
  for (int i = 1; i <= n; ++i) {
    std::vector<uint8_t> r(2);
    Put16(r, 0, static_cast<uint32_t>(i));
    list.Append(r);
  }
  return list;
}

TEST(BuildDataFrame, CutsRecordsIntoFramesByTheCountRule) {
  struct Case {
    int records;
    uint8_t per_frame;
    std::vector<std::pair<int, int>> frames;  // index, count
    int per_frame_after;
  };
  const Case cases[] = {
      {10, 4, {{1, 4}, {5, 4}, {9, 2}}, 2},
      {3, 1, {{1, 1}, {2, 1}, {3, 1}}, 1},
      {8, 4, {{1, 4}, {5, 4}}, 4},
      {1, 5, {{1, 1}}, 1},
  };
  for (const Case& c : cases) {
    const RecordList list = Numbered(c.records);
    std::vector<std::pair<int, int>> frames;
    std::vector<uint8_t> payload;
    uint16_t index = 1;
    int last_count = 0;
    for (const test::CutFrame& built :
         test::CutFrames(list, sim::CmdCommodityGroups, c.per_frame)) {
      const Frame f = ReadFrame(built.text);
      EXPECT_EQ(f.command, sim::CmdCommodityGroups);
      EXPECT_EQ(f.length, 2 * (9 + f.count * 2u) + 2);
      EXPECT_EQ(f.count, built.count);
      frames.emplace_back(f.index, f.count);
      payload.insert(payload.end(), f.payload.begin(), f.payload.end());
      index = static_cast<uint16_t>(built.index + built.count);
      last_count = built.count;
    }
    EXPECT_EQ(frames, c.frames) << c.records << " records by " << int{c.per_frame};
    EXPECT_EQ(last_count, c.per_frame_after);
    EXPECT_EQ(index, c.records + 1);
    std::vector<uint8_t> want;
    for (int i = 1; i <= c.records; ++i) want.insert(want.end(), {0, static_cast<uint8_t>(i)});
    EXPECT_EQ(payload, want);

    const Frame closing = ReadFrame(
        test::ClosingFrameText(sim::CmdCommodityGroups, static_cast<uint16_t>(index - 1)));
    EXPECT_EQ(closing.length, 20u);
    EXPECT_EQ(closing.command, sim::CmdCommodityGroups);
    EXPECT_EQ(closing.index, c.records);
    EXPECT_EQ(closing.count, 0);
    EXPECT_TRUE(closing.payload.empty());
  }
}

TEST(BuildDataFrame, CarriesTheStationByte) {
  const RecordList list = Numbered(2);
  const std::vector<test::CutFrame> frames =
      test::CutFrames(list, sim::CmdAllPlu, 1, /*station=*/3);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(ReadFrame(frames[0].text).station, 3);
  EXPECT_EQ(ReadFrame(frames[1].text).station, 3);
  // 00 00 03 03 11 00 02 00, then E6, the complement of their sum, as '0' + 14 and '0' + 6.
  EXPECT_EQ(test::ClosingFrameText(sim::CmdAllPlu, 2, /*station=*/3),
            "\x02"
            "0000030311000200>6\x03");
}

}  // namespace
}  // namespace nvx::records
