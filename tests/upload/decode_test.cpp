// The upload decoders and their output file, on replies built byte by byte.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "file_size_limit.h"
#include "link/link_state.h"
#include "link/upload_rule.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "records/upload_file.h"
#include "records/upload_records.h"
#include "sim_process.h"
#include "upload_wire.h"

namespace nvx::records {
namespace {

using test::Bytes;
using test::ReadLines;
using test::ReadWhole;
using test::upload::Concat;
using test::upload::FileSizeLimit;
using test::upload::Sale;
using test::upload::Statistic;

// Builds a fresh value-initialised buffer for each call, so nothing from an earlier reply can
// reach the decoder under test.
link::ReplyBuffer BufferOf(const std::string& text) {
  link::ReplyBuffer buffer{};
  link::ReplyToBuffer(text, buffer);
  return buffer;
}

// The count byte is taken from the vector, so header and payload agree; a test that needs them to
// disagree calls UploadReplyText itself. The cast to one byte limits a block to 255 records. One
// sale takes 31 bytes on the wire.
link::ReplyBuffer SaleReply(const std::vector<Sale>& sales, uint16_t index = 1) {
  return BufferOf(
      test::upload::UploadReplyText(index, static_cast<uint8_t>(sales.size()), Concat(sales)));
}

// Same agreement between count byte and payload as in SaleReply, with 12 bytes for each record.
link::ReplyBuffer StatisticsReply(const std::vector<Statistic>& stats, uint16_t index = 1) {
  return BufferOf(
      test::upload::UploadReplyText(index, static_cast<uint8_t>(stats.size()), Concat(stats)));
}

// The upload of a scale of this kind: sale records from kind "d", statistics from any other.
UploadKind KindOf(const std::string& scale_kind) {
  return scale_kind == "d" ? UploadKind::kSales : UploadKind::kStatistics;
}

// Gives each test its own folder and sink, so a missing output file at the start can be relied on.
// DecodeBlock reads kind_ at the moment of the call: a test that feeds it statistics has to set
// kind_ first.
class UploadDecodeTest : public test::SeamTest {
 protected:
  void SetUp() override {
    SeamTest::SetUp();
    sink_ = {.file_name = dir_.File("Record.txt"), .address = "192.168.1.50", .count = 0};
    // The link state is shared between tests and one of them leaves ShowMsgFlag at -1, so it is
    // set back here.
    link::Link().ShowMsgFlag = 0;
  }

  std::vector<std::string> Lines() const { return ReadLines(sink_.file_name); }
  // Reports a refused block or a failed write as false, whereas DecodeRecords and
  // DecodeStatistics, called directly, throw for a count that is too large.
  bool DecodeBlock(const link::ReplyBuffer& reply) {
    return DecodeUploadBlock(reply, kind_, sink_);
  }

  test::TempDir dir_;
  UploadSink sink_;
  UploadKind kind_ = UploadKind::kSales;
};

TEST(UploadPadTextTest, FillsInFrontOrBehindAndKeepsTheLastBytesOfALongerText) {
  struct Case {
    const char* text;
    int32_t width;
    const char* fill;
    const char* side;
    const char* expected;
  };
  // Text longer than the width loses its front on either side setting: 1234567890 at width 9
  // becomes 234567890. A side that is neither of the two known words leaves the text alone. With a
  // two-byte fill the result can exceed the width: two missing bytes give "xyxyab", six bytes for
  // a width of 4.
  const Case cases[] = {
      {"345", 9, "0", "前", "000000345"},
      {"1234567890", 9, "0", "前", "234567890"},
      {"1234567890", 9, "0", "后", "234567890"},
      {"abc", 3, "0", "前", "abc"},
      {"ab", 5, "0", "后", "ab000"},
      {"ab", 4, "xy", "前", "xyxyab"},  // the whole Fill text per missing byte
      {"ab", 5, "0", "left", "ab"},
      {"", 3, "0", "前", "000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadText(c.text, c.width, c.fill, c.side), c.expected)
        << c.text << " " << c.width << " " << c.side;
  }
}

TEST(UploadDecimalTextTest, QuotientsInTheGeneralFormat) {
  struct Case {
    double value;
    const char* expected;
  };
  // The largest quotients need ten significant digits. The six that %g gives by default would turn
  // 21474836.47 into 2.14748e+07. The divisors are doubles because an integer division would make
  // -1 / 100 zero.
  const Case cases[] = {
      {2500 / 100.0, "25"},
      {1234 / 100.0, "12.34"},
      {1500 / 1000.0, "1.5"},
      {5 / 1000.0, "0.005"},
      {-250 / 100.0, "-2.5"},
      {0 / 100.0, "0"},
      {-1 / 100.0, "-0.01"},
      {2147483647 / 100.0, "21474836.47"},
      {-2147483648.0 / 100.0, "-21474836.48"},
      {65535 / 1000.0, "65.535"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalText(c.value), c.expected) << c.expected;
  // An int64_t argument is written as a whole number, here the lowest 32-bit value with all its
  // digits.
  EXPECT_EQ(DecimalText(int64_t{-2147483648LL}), "-2147483648");
}

TEST(UploadDecimalTextTest, ThePointWhateverTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale changes nothing, so the skip has no locale to restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  const std::string text = DecimalText(1234 / 100.0);
  // The locale belongs to the whole process; without this, later tests would run with a decimal
  // comma.
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(text, "12.34");
}

// One block of sale records: the lines written and how often "流水号错" showed.
struct SaleCase {
  const char* name;
  std::vector<Sale> block;
  // Must hold at least one line, since the test compares the decoder's return value with the last
  // one.
  std::vector<std::string> lines;
  // A record with a bad stamp still writes a line and is still counted, so this number is
  // independent of the size of `lines`.
  int bad_stamps = 0;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
Sale With(void (*change)(Sale&)) {
  Sale s;
  change(s);
  return s;
}

// The default Sale after its identifier, in the order c, low two bits of mode, d / 100, f, e /
// 100, next bits of mode, g, h, b, a, address. Mode 0x05 gives 1 and 1. With 0x04 the first of
// these is 0, and f is then divided by 1000: 250 becomes 0.25.
constexpr const char* kTail = ",101,1,1.25,250,3.75,1,9,2,7,3,192.168.1.50";

std::string Line(const std::string& identifier) { return identifier + kTail; }

TEST_F(UploadDecodeTest, SaleRecordsGiveTheirLines) {
  const std::string example = "20160517093015000000345";
  // An identifier is the 14-digit stamp plus nine digits of the number. Month 13, day 32, hour 25,
  // minute 61 and second 61 are replaced, but hour 24, minute 60, second 60 and zero months or
  // days pass through and make the stamp invalid. An invalid stamp repeats the whole identifier of
  // the record before it in the block, number included, or leaves it empty for the first record.
  // For -1234567 the last six digits, 234567, follow the 123 kept from the record before.
  const SaleCase cases[] = {
      {"worked example", {Sale{}}, {Line(example)}},
      {"mode 0x04",
       {With([](Sale& s) { s.mode = 0x04; })},
       {example + ",101,0,1.25,0.25,3.75,1,9,2,7,3,192.168.1.50"}},
      {"ten-digit number",
       {With([](Sale& s) { s.number = 1234567890; })},
       {Line("20160517093015234567890")}},
      {"one-digit number",
       {With([](Sale& s) { s.number = 7; })},
       {Line("20160517093015000000007")}},
      {"year byte 0", {With([](Sale& s) { s.year = 0; })}, {Line("20000517093015000000345")}},
      {"year byte 99", {With([](Sale& s) { s.year = 99; })}, {Line("20990517093015000000345")}},
      {"year byte 120", {With([](Sale& s) { s.year = 120; })}, {Line("20160517093015000000345")}},
      {"29 February 2024",
       {With([](Sale& s) { s.year = 24, s.month = 2, s.day = 29; })},
       {Line("20240229093015000000345")}},
      {"month 13 and day 32 become 1",
       {With([](Sale& s) { s.month = 13, s.day = 32; })},
       {Line("20160101093015000000345")}},
      {"hour 25 becomes 1, minute 61 0, second 61 1",
       {With([](Sale& s) { s.hour = 25, s.minute = 61, s.second = 61; })},
       {Line("20160517010001000000345")}},
      {"29 February 2023, first of its block",
       {With([](Sale& s) { s.year = 23, s.month = 2, s.day = 29; })},
       {Line("")},
       1},
      {"30 February 2024 after a good record",
       {Sale{}, With([](Sale& s) { s.year = 24, s.month = 2, s.day = 30, s.number = 346; })},
       {Line(example), Line(example)},
       1},
      {"hour 24", {Sale{}, With([](Sale& s) { s.hour = 24; })}, {Line(example), Line(example)}, 1},
      {"minute 60",
       {Sale{}, With([](Sale& s) { s.minute = 60; })},
       {Line(example), Line(example)},
       1},
      {"second 60",
       {Sale{}, With([](Sale& s) { s.second = 60; })},
       {Line(example), Line(example)},
       1},
      {"month 0 and day 0",
       {With([](Sale& s) { s.month = 0; }), With([](Sale& s) { s.day = 0; })},
       {Line(""), Line("")},
       2},
      {"a negative number keeps the block's prefix",
       {With([](Sale& s) { s.number = 123000001; }),
        With([](Sale& s) { s.number = static_cast<uint32_t>(-1234567); })},
       {Line("20160517093015123000001"), Line("20160517093015123234567")}},
      {"all ones",
       {With([](Sale& s) {
         // Shows which fields are signed: c, d and e come out as -1, -0.01 and -0.01, while a, b,
         // f, g and h keep their unsigned maximum. Mode 0xFF gives 3 and 7. Number and date stay
         // at their defaults, so the identifier is the worked example's.
         s.mode = 0xFF, s.a = 0xFF, s.b = 0xFFFF, s.c = s.d = s.e = 0xFFFFFFFF;
         s.f = s.g = 0xFFFF, s.h = 0xFF;
       })},
       {example + ",-1,3,-0.01,65.535,-0.01,7,65535,255,65535,255,192.168.1.50"}},
  };
  for (const SaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The decoder appends, so the lines of the previous case would otherwise be read as part of
    // this one.
    std::remove(sink_.file_name.c_str());
    sink_.count = 0;
    ui.clear();
    const std::string last = DecodeRecords(SaleReply(c.block), sink_);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(last, c.lines.back());
    EXPECT_EQ(sink_.count, static_cast<int32_t>(c.lines.size()));
    EXPECT_EQ(ui.Messages(),
              std::vector<std::string>(static_cast<std::size_t>(c.bad_stamps), "流水号错"));
  }
}

TEST_F(UploadDecodeTest, BadStampIsShownWhateverShowMsgHolds) {
  // A date that does not exist, 29 February 2023, has to be reported under every flag value,
  // including 0, which silences other messages.
  for (int32_t show : {0, 1, 2, -1}) {
    link::Link().ShowMsgFlag = show;
    ui.clear();
    DecodeRecords(SaleReply({With([](Sale& s) { s.year = 23, s.month = 2, s.day = 29; })}), sink_);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"流水号错"}) << show;
  }
}

TEST_F(UploadDecodeTest, StatisticsRecordsGiveTheirLines) {
  kind_ = KindOf("a");
  // k and m are read as signed 32-bit values and m is divided by 100, so all ones give -1 and
  // -0.01. The middle word, 0xDEADBEEF by default, must not show up in any line.
  Statistic ones;
  ones.k = ones.m = 0xFFFFFFFF;
  Statistic whole;
  whole.k = 0;
  whole.m = 2500;
  const std::string last = DecodeStatistics(StatisticsReply({Statistic{}, ones, whole}), sink_);
  const std::vector<std::string> expected = {"56,-2.5,192.168.1.50", "-1,-0.01,192.168.1.50",
                                             "0,25,192.168.1.50"};
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(last, expected.back());
  EXPECT_EQ(sink_.count, 3);
}

// The comma before the address stays, so the number of fields is the same. An upload over the
// serial link produces lines of this form.
TEST_F(UploadDecodeTest, EmptyAddressGivesAnEmptyLastField) {
  sink_.address.clear();
  DecodeStatistics(StatisticsReply({Statistic{}}), sink_);
  EXPECT_EQ(Lines(), std::vector<std::string>{"56,-2.5,"});
}

TEST_F(UploadDecodeTest, ABlockAppendsAfterTheLinesAlreadyThere) {
  std::vector<Sale> block(10);
  for (uint32_t i = 0; i < 10; ++i) block[i].number = i + 1;
  ASSERT_TRUE(DecodeBlock(SaleReply(block)));
  // The same ten records under another index: they are written again, because the decoder does not
  // look for duplicates, and the index leaves no trace in the lines.
  ASSERT_TRUE(DecodeBlock(SaleReply(block, 11)));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], Line("20160517093015000000001"));
  EXPECT_EQ(lines[19], Line("20160517093015000000010"));
  EXPECT_EQ(sink_.count, 20);
}

// A count that claims records the frame does not carry: the block is refused
// before any line, whatever the kind.
TEST_F(UploadDecodeTest, CountBeyondTheRecordsCarriedRefusesTheBlock) {
  struct Case {
    const char* kind;
    uint8_t count;
    Bytes payload;
  };
  const Bytes two_sales = Concat(std::vector<Sale>(2));
  Bytes sales_and_a_half = two_sales;
  // Adds 15 bytes, less than half of a 31-byte sale, making 77 bytes where three records need 93.
  sales_and_a_half.resize(two_sales.size() + 15, 0x11);
  const Case cases[] = {
      {"d", 3, two_sales},
      {"d", 3, sales_and_a_half},
      {"d", 1, {}},
      {"a", 2, Statistic{}.Wire()},
      {"x", 255, Concat(std::vector<Statistic>(16))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " count " + std::to_string(c.count));
    kind_ = KindOf(c.kind);
    // Starting from a number other than 0 distinguishes a count left alone from one reset to 0.
    sink_.count = 4;
    const link::ReplyBuffer reply = BufferOf(test::upload::UploadReplyText(1, c.count, c.payload));
    EXPECT_FALSE(DecodeBlock(reply));
    EXPECT_FALSE(platform::FileExists(sink_.file_name));
    EXPECT_EQ(sink_.count, 4);
    if (std::string(c.kind) == "d") {
      EXPECT_THROW(DecodeRecords(reply, sink_), UploadBlockError);
    } else {
      EXPECT_THROW(DecodeStatistics(reply, sink_), UploadBlockError);
    }
  }
  // Bytes after the last whole record are not read.
  kind_ = KindOf("d");
  // The 77 bytes refused under count 3 are accepted under count 2.
  EXPECT_TRUE(DecodeBlock(BufferOf(test::upload::UploadReplyText(1, 2, sales_and_a_half))));
  EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(UploadDecodeTest, AppendLineCreatesTheFileThenAddsAfterTheLastLine) {
  const std::string file = dir_.File("out.txt");
  AppendLine(file, "first");
  EXPECT_EQ(ReadWhole(file), "first\r\n");
  AppendLine(file, "second");
  EXPECT_EQ(ReadWhole(file), "first\r\nsecond\r\n");
  // Neither a folder as target nor a missing parent folder is tolerated; AppendLine does not
  // create folders.
  EXPECT_THROW(AppendLine(dir_.path(), "a folder"), UploadFileError);
  EXPECT_THROW(AppendLine(dir_.File("no/such/folder.txt"), "x"), UploadFileError);
}

// The line that cannot be written fails its block, and the lines that the block
// wrote before it are taken out again: the block can be asked for once more.
TEST_F(UploadDecodeTest, ABlockWhoseLineCannotBeWrittenLeavesTheFileAsItWas) {
  struct Case {
    const char* kind;
    bool file_before;
  };
  for (const Case c : {Case{"d", true}, Case{"d", false}, Case{"a", true}, Case{"x", false}}) {
    SCOPED_TRACE(std::string(c.kind) + (c.file_before ? " with" : " without") + " earlier lines");
    kind_ = KindOf(c.kind);
    std::remove(sink_.file_name.c_str());
    const bool sales = kind_ == UploadKind::kSales;
    if (c.file_before) AppendLine(sink_.file_name, "earlier");
    // Read before the limit is set, as both the size calculation and the later comparison depend
    // on it.
    const std::string before = ReadWhole(sink_.file_name);
    sink_.count = 1;

    const link::ReplyBuffer reply =
        sales ? SaleReply(std::vector<Sale>(10)) : StatisticsReply(std::vector<Statistic>(16));
    // All records in the block are equal, so one line gives the length of each. A statistics line
    // has 20 bytes plus 2 for CR LF; in a file that did not exist, the limit is 2 * 22 + 5 = 49
    // bytes.
    const std::string line = sales ? Line("20160517093015000000345") : "56,-2.5,192.168.1.50";
    {
      // Room for two lines and part of the third.
      FileSizeLimit limit(before.size() + 2 * (line.size() + 2) + 5);
      EXPECT_FALSE(DecodeBlock(reply));
    }
    // Undoing the block also removes a file that the block itself created, while an earlier file
    // stays with its old content.
    EXPECT_EQ(platform::FileExists(sink_.file_name), c.file_before);
    EXPECT_EQ(ReadWhole(sink_.file_name), before);
    EXPECT_EQ(sink_.count, 1);

    // Without the limit the same block goes in whole, once.
    ASSERT_TRUE(DecodeBlock(reply));
    EXPECT_EQ(Lines().size(), (c.file_before ? 1u : 0u) + (sales ? 10u : 16u));
    // Starts again from the restored 1: had the two lines of the failed attempt stayed counted,
    // this would be 13 or 19.
    EXPECT_EQ(sink_.count, 1 + (sales ? 10 : 16));
  }
}

TEST_F(UploadDecodeTest, AnUnwritableFileFailsTheBlockOfEitherKind) {
  sink_.file_name = dir_.path();  // a folder: it cannot be opened for appending
  for (const char* kind : {"d", "a"}) {
    kind_ = KindOf(kind);
    const link::ReplyBuffer reply =
        kind_ == UploadKind::kSales ? SaleReply({Sale{}}) : StatisticsReply({Statistic{}});
    EXPECT_FALSE(DecodeBlock(reply)) << kind;
    EXPECT_EQ(sink_.count, 0) << kind;
  }
}

// The upload rule with the real decoder: how a reply moves the request on.
TEST_F(UploadDecodeTest, UploadRuleMovesTheIndexPastTheBlockAndEndsOnAShortOne) {
  struct Case {
    const char* name;
    uint16_t index_before;
    uint8_t per_request;
    uint16_t reply_index;
    uint8_t count;
    bool accepted;
    uint16_t index_after;
    int32_t more_after;
  };
  // The next index is the reply's index plus its count, in 16 bits: 65530 + 10 wraps to 4, and
  // 65531 + 5 to 0. More is asked for when the count reaches the requested number and the sum has
  // not wrapped, as with 65521 + 10 = 65531. A reply ahead of the request is accepted, 30 for 11,
  // but one behind it is refused and changes nothing.
  const Case cases[] = {
      {"no record ends the upload", 21, 10, 21, 0, true, 21, 0},
      {"a full block asks for more", 1, 10, 1, 10, true, 11, 1},
      {"a short block ends it", 11, 10, 11, 4, true, 15, 0},
      {"the index comes from the reply", 11, 10, 30, 4, true, 34, 0},
      {"more than asked for asks for more", 1, 10, 1, 12, true, 13, 1},
      {"a block past the last index ends it", 65530, 10, 65530, 10, true, 4, 0},
      {"a block up to the last index ends it", 65531, 5, 65531, 5, true, 0, 0},
      {"a block just below it asks for more", 65521, 10, 65521, 10, true, 65531, 1},
      {"a block behind the request is not taken", 21, 10, 11, 10, false, 21, 1},
  };
  link::UploadProgress progress;
  // The rule works on this very `progress` object, so assigning to it in the loop sets up the next
  // case, and it has to outlive the rule.
  const link::ReplyHandler rule =
      link::UploadRule(progress, [this](const link::ReplyBuffer& r) { return DecodeBlock(r); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress = {.index = c.index_before, .count = c.per_request, .more = true};
    sink_.count = 0;
    EXPECT_EQ(rule(SaleReply(std::vector<Sale>(c.count), c.reply_index)), c.accepted);
    EXPECT_EQ(progress.index, c.index_after);
    EXPECT_EQ(progress.more, c.more_after == 1);
    // For the refused case this shows that no record of the reply reached the sink.
    EXPECT_EQ(sink_.count, c.accepted ? c.count : 0);
  }
}

TEST_F(UploadDecodeTest, UploadRuleKeepsIndexAndMoreRecordsOfARefusedBlock) {
  link::UploadProgress progress;
  const link::ReplyHandler rule =
      link::UploadRule(progress, [this](const link::ReplyBuffer& r) { return DecodeBlock(r); });
  // Frames too short for a count never get here: the exchange refuses them.
  const std::vector<std::string> replies = {
      test::upload::UploadReplyText(11, 5, Concat(std::vector<Sale>(4))),  // count beyond
  };
  for (const std::string& text : replies) {
    // Index and flag must survive the refusal, so that the same block can be requested again.
    // Count 5 would need 155 bytes, and four sales carry 124.
    progress = {.index = 11, .count = 10, .more = true};
    EXPECT_FALSE(rule(BufferOf(text)));
    EXPECT_EQ(progress.index, 11);
    EXPECT_TRUE(progress.more);
    EXPECT_FALSE(platform::FileExists(sink_.file_name));
  }
}

}  // namespace
}  // namespace nvx::records
