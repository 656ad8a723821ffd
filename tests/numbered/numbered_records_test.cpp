// The numbered tables and texts read from host files and cut into frames:
// commodity groups, departments, operators, description texts, extended
// information 1 and 2, ingredients.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame_text.h"
#include "link/link_state.h"
#include "record_files.h"
#include "records/ext_info1.h"
#include "records/numbered.h"
#include "records/record_list.h"

namespace nvx::records {
namespace {

using Bytes = std::vector<uint8_t>;

// Code page 936 bytes of the Chinese texts used below.
const std::string kShui = "\xCB\xAE";   // 水
// The code expected for each of these characters is (first byte - 0xA0) * 100 + (second byte -
// 0xA0). B9 FB gives 25 * 100 + 91 = 2591, and D6 D0 gives 54 * 100 + 48 = 5448.
const std::string kGuo = "\xB9\xFB";    // 果
const std::string kPing = "\xC6\xBB";   // 苹
const std::string kYan = "\xD1\xCE";    // 盐
const std::string kZhong = "\xD6\xD0";  // 中

using test::HostFile;
using test::Load;

// Ends the last line with CR LF too, so an empty string in the list becomes a blank line of the
// host file.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Position `p` counts from 0 and must be below the list's size. The result is a copy, so tests may
// pass a temporary list and keep the bytes after it is gone.
Bytes RecordAt(const RecordList& list, std::size_t p) {
  return Bytes(list.At(p), list.At(p) + list.record_size());
}

// The 16-bit codes of `count` slots from byte `at`.
std::vector<int> Slots(const Bytes& record, std::size_t at, std::size_t count) {
  // The high byte comes first. The caller must leave 2 * `count` bytes from `at` inside the
  // record, as the indexing is unchecked.
  std::vector<int> codes;
  for (std::size_t i = 0; i < count; ++i) {
    codes.push_back(record[at + 2 * i] << 8 | record[at + 2 * i + 1]);
  }
  return codes;
}

// The codes followed by zeros up to `count` slots.
std::vector<int> Padded(std::vector<int> codes, std::size_t count) {
  // resize also shortens, so a case that lists more than `count` codes would lose its tail here
  // and be compared without it.
  codes.resize(count, 0);
  return codes;
}

std::vector<int> Repeat(int code, std::size_t count) { return std::vector<int>(count, code); }

// The logical bytes of a frame text, its checksum verified and left off.
Bytes FrameBytes(const std::string& f) {
  // These checks are EXPECT and not ASSERT because a fatal gtest assertion can stand only in a
  // function that returns void. A failure is reported and decoding goes on.
  EXPECT_EQ(f.front(), 0x02);
  EXPECT_EQ(f.back(), 0x03);
  Bytes bytes = test::Decode(f);
  EXPECT_TRUE(test::SumOk(bytes));
  // The checksum is the last decoded byte. With it gone, what remains is the 8 header bytes and
  // the records, which the sizes in BuildAll rely on.
  bytes.pop_back();
  return bytes;
}

// What a frame says of itself: the 1-based position of its first record, the number of records in
// it, and its length in characters, start and end marks included.
struct FrameSeen {
  int index;
  int count;
  int32_t length;
};

// Cuts the whole list into frames the way a download does.
std::vector<FrameSeen> BuildAll(const RecordList& list, uint8_t command,
                                uint8_t records_per_frame) {
  std::vector<FrameSeen> frames;
  for (const test::CutFrame& frame : test::CutFrames(list, command, records_per_frame)) {
    const Bytes bytes = FrameBytes(frame.text);
    // Byte 4 of the header is the command, bytes 5 and 6 the index with the high byte first, and
    // byte 7 the record count. The size check comes first because the record loop below trusts
    // byte 7.
    EXPECT_EQ(bytes.size(), 8 + bytes[7] * list.record_size());
    EXPECT_EQ(bytes[4], command);
    EXPECT_EQ(bytes[5] << 8 | bytes[6], frame.index);
    EXPECT_EQ(bytes[7], frame.count);
    // The frame carries the records whole and in list order.
    for (std::size_t r = 0; r < bytes[7]; ++r) {
      // The frame's index counts from 1 and list positions from 0, hence the - 1. A frame with
      // index 5 and 4 records is compared with positions 4 to 7.
      EXPECT_EQ(Bytes(bytes.begin() + 8 + r * list.record_size(),
                      bytes.begin() + 8 + (r + 1) * list.record_size()),
                RecordAt(list, frame.index - 1 + r));
    }
    // Index and count are taken from the decoded bytes, so the tests that look at them check what
    // goes over the wire.
    frames.push_back({bytes[5] << 8 | bytes[6], bytes[7], static_cast<int32_t>(frame.text.size())});
  }
  return frames;
}

// The lines of test::NumberedLines, for tests that put other lines among them.
std::vector<std::string> NumberedLineList(int count, const std::string& text) {
  std::vector<std::string> lines;
  // Numbers start at 1, so with no line dropped the record at position p carries number p + 1. The
  // limit tests use this to tell which line filled a place.
  for (int i = 1; i <= count; ++i) lines.push_back(std::to_string(i) + "," + text);
  return lines;
}

// --- Commodity groups and departments ---------------------------------------

struct GroupCase {
  std::string line;
  // -1 cannot be mistaken for an accepted number: the line "-1,A" is stored in 16 bits and
  // expected as 0xFFFF, which is 65535.
  int number;  // -1: the line is dropped
  std::vector<int> slots;
};

// Commodity groups and departments share the record.
TEST(GroupRecords, LinesGiveTheirRecords) {
  // An ASCII character's code is 100 + (character - 32): 'A' is 133, '5' is 121 and an inner blank
  // is 100. Numbers keep their low 16 bits, so 65537 becomes 1, but 2147483648 exceeds a signed
  // 32-bit value and its line is dropped.
  const GroupCase cases[] = {
      {"5,Fruit", 0x0005, {138, 182, 185, 173, 184}},
      {"12," + kShui + kGuo, 0x000C, {4314, 2591}},
      {"5", 0x0005, {121}},   // field 2 reads as the last field
      {"5,", 0x0005, {116}},  // an empty field reads "0"
      {" 7 ,  A b  ", 0x0007, {133, 100, 166}},
      {"65537,A", 0x0001, {133}},
      {"-1,A", 0xFFFF, {133}},
      {"$1F,A", 0x001F, {133}},
      {"ABCDEFGHIJKLMNO", -1, {}},  // field 1 is not a number
      {"1,ABCDEFGHIJKLMNO", 0x0001, {133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144}},
      {"x,Fruit", -1, {}},
      {"5a,Fruit", -1, {}},
      {"2147483648,A", -1, {}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The second line is a good one, so that a dropped first line shows as a list of one record
    // numbered 99 and not merely as an empty list.
    const RecordList list = Load(kGroupRecord, Lines({c.line, "99,Z"}));
    ASSERT_EQ(list.size(), c.number < 0 ? 1u : 2u);
    EXPECT_EQ(list.record_size(), kGroupRecordSize);
    const Bytes record = RecordAt(list, 0);
    if (c.number < 0) {
      EXPECT_EQ(record[1], 99) << "the next accepted line takes the dropped line's place";
      continue;
    }
    EXPECT_EQ(record[0] << 8 | record[1], c.number);
    // All 12 slots are compared, so unused ones must be zero. From the 15 letters A to O the
    // record keeps A to L, codes 133 to 144.
    EXPECT_EQ(Slots(record, 2, 12), Padded(c.slots, 12));
  }
}

TEST(GroupRecords, LoadersStopAtTheirLimit) {
  std::vector<std::string> lines = NumberedLineList(130, "G");
  lines.insert(lines.begin() + 10, "");          // blank lines count toward nothing
  lines.insert(lines.begin() + 20, "bad,line");  // nor do dropped ones
  const RecordList groups = Load(kGroupRecord, Lines(lines));
  ASSERT_EQ(groups.size(), kGroupLimit);
  // Position 99 holds number 100 only if neither inserted line took a place in the list.
  EXPECT_EQ(RecordAt(groups, 99)[1], 100);
  const RecordList list = Load(kOperatorRecord, test::NumberedLines(250, "Op,1,1"));
  ASSERT_EQ(list.size(), kOperatorLimit);
  EXPECT_EQ(RecordAt(list, 199)[1], 200);
}

TEST(GroupRecords, FileWithoutUsableLinesGivesAnEmptyList) {
  for (const RecordKind* kind :
       {&kGroupRecord, &kOperatorRecord, &kLongTextRecord, &kShortTextRecord, &kExtInfo1Record}) {
    EXPECT_TRUE(Load(*kind, "\r\n  \r\n\t\r\n").empty());
    // "1a" starts with a digit and is still refused: the whole of field 1 must be a number.
    EXPECT_TRUE(Load(*kind, Lines({"x,A", "", "1a,B"})).empty());
  }
}

TEST(GroupRecords, FramesCarryFourRecordsAndTheRemainder) {
  struct Case {
    int records;
    std::vector<std::pair<int, int>> frames;  // index, count
    int per_frame_after;
  };
  const Case cases[] = {
      {10, {{1, 4}, {5, 4}, {9, 2}}, 2},
      {8, {{1, 4}, {5, 4}}, 4},
      {1, {{1, 1}}, 1},
      {7, {{1, 4}, {5, 3}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    const RecordList list = Load(kGroupRecord, test::NumberedLines(c.records, "G"));
    const std::vector<FrameSeen> frames = BuildAll(list, link::CmdCommodityGroups, 4);
    // Fatal on purpose: the loop below indexes both lists, and `frames.back()` after it needs at
    // least one frame.
    ASSERT_EQ(frames.size(), c.frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].index, c.frames[i].first);
      EXPECT_EQ(frames[i].count, c.frames[i].second);
      // Each byte travels as two characters. The 9 are 8 header bytes and the checksum, 26 is a
      // number of 2 bytes plus 12 slots of 2, and the last 2 are the start and end marks.
      EXPECT_EQ(frames[i].length, 2 * (9 + frames[i].count * 26) + 2);
    }
    // The last frame carries what is left, and every record has been sent.
    EXPECT_EQ(frames.back().count, c.per_frame_after);
    // Index plus count is the position after the last record sent: for 10 records the last frame
    // gives 9 + 2 = 11.
    EXPECT_EQ(frames.back().index + frames.back().count, c.records + 1);
  }
  // A full frame is 228 characters; the closing frame carries the count sent.
  const RecordList list = Load(kGroupRecord, test::NumberedLines(10, "D"));
  EXPECT_EQ(BuildAll(list, link::CmdDepartments, 4)[0].length, 228);
  // In the closing frame, bytes 5 and 6 hold the total number of records, here 0x000A, and byte 7
  // is 0 where a data frame has its count.
  EXPECT_EQ(FrameBytes(test::ClosingFrameText(link::CmdDepartments, 10)),
            (Bytes{0, 0, 1, 1, 0x12, 0x00, 0x0A, 0x00}));
}

// --- Operators ----------------------------------------------------------------

TEST(OperatorRecords, LinesGiveTheirRecords) {
  struct Case {
    std::string line;
    std::vector<int> slots;
    Bytes tail;  // bytes 11 to 15
  };
  // Field 3 fills four bytes, high byte first, and field 4 keeps its low byte: 1234 is 0x04D2 and
  // gives D2, 300 is 0x012C and gives 2C. Text that is no number, or a number too large for 32
  // bits, is stored as 0.
  const Case cases[] = {
      {"1,Key,1234,2", {143, 169, 189}, {0x00, 0x00, 0x04, 0xD2, 0x02}},
      {"1,Key,1234", {143, 169, 189}, {0x00, 0x00, 0x04, 0xD2, 0xD2}},  // field 4 reads 1234
      {"1,Key", {143, 169, 189}, {0, 0, 0, 0, 0}},                      // fields 3 and 4 read Key
      {"1,Key,abc,2", {143, 169, 189}, {0, 0, 0, 0, 0x02}},
      {"1,Key,-2,300", {143, 169, 189}, {0xFF, 0xFF, 0xFF, 0xFE, 0x2C}},
      {"1,Keys1", {143, 169, 189, 183}, {0, 0, 0, 0, 0}},
      {"1,Key,2147483647,255", {143, 169, 189}, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"1,Key,99999999999,7", {143, 169, 189}, {0, 0, 0, 0, 0x07}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RecordList list = Load(kOperatorRecord, Lines({c.line}));
    ASSERT_EQ(list.size(), 1u);
    const Bytes record = RecordAt(list, 0);
    ASSERT_EQ(record.size(), kOperatorRecordSize);
    EXPECT_EQ(record[0] << 8 | record[1], 1);
    EXPECT_EQ(Slots(record, 2, 4), Padded(c.slots, 4));
    // The tail starts at offset 10, after the 2-byte number and 4 slots of 2 bytes.
    EXPECT_EQ(Bytes(record.begin() + 10, record.end()), c.tail);
  }
  // Field 1 is stricter than fields 3 and 4: without a number there the line gives no record.
  EXPECT_TRUE(Load(kOperatorRecord, Lines({"x,Key,1,1"})).empty());
}

TEST(OperatorRecords, FramesCarryFourRecords) {
  const RecordList list = Load(kOperatorRecord, test::NumberedLines(5, "Op,1,1"));
  const std::vector<FrameSeen> frames = BuildAll(list, link::CmdOperators, 4);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].length, 140);
  EXPECT_EQ(frames[1].index, 5);
  EXPECT_EQ(frames[1].count, 1);
  // A record of 15 bytes takes 30 characters, so three records fewer than in the full frame save
  // 90 and leave 50.
  EXPECT_EQ(frames[1].length, 140 - 3 * 30);
}

// --- Description texts, extended information 2, ingredients ---------------------

// The long form serves description texts, extended information 2 and ingredients.
TEST(NumberedTexts, LinesGiveTheirRecordsInBothForms) {
  struct Case {
    std::string line;
    int number;  // -1: dropped
    std::vector<int> slots;
  };
  const Case cases[] = {
      {"12,Apple", 12, {133, 180, 180, 176, 169}},
      {"3," + kPing + kGuo, 3, {3827, 2591}},
      {"4,  Red Apple  ", 4, {150, 169, 168, 100, 133, 180, 180, 176, 169}},
      {"-1,A", 0xFFFF, {133}},
      {"65537,A", 1, {133}},
      {"5", 5, {121}},
      {"6,", 6, {116}},
      {"x,Apple", -1, {}},
      {"1.5,Apple", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    {
      // Both forms read the same lines. The long record has a 2-byte number and 60 slots from
      // offset 2.
      const RecordList list = Load(kLongTextRecord, Lines({c.line, "9,Z"}));
      ASSERT_EQ(list.size(), c.number < 0 ? 1u : 2u);
      const Bytes record = RecordAt(list, 0);
      ASSERT_EQ(record.size(), kLongTextRecordSize);
      if (c.number < 0) {
        EXPECT_EQ(record[1], 9);
      } else {
        EXPECT_EQ(record[0] << 8 | record[1], c.number);
        EXPECT_EQ(Slots(record, 2, 60), Padded(c.slots, 60));
      }
    }
    const RecordList list = Load(kShortTextRecord, Lines({c.line, "9,Z"}));
    ASSERT_EQ(list.size(), c.number < 0 ? 1u : 2u);
    const Bytes record = RecordAt(list, 0);
    ASSERT_EQ(record.size(), kShortTextRecordSize);
    if (c.number < 0) {
      EXPECT_EQ(record[0], 9);
      continue;
    }
    // The short record has one number byte, so its 48 slots start at offset 1 and the number keeps
    // its low 8 bits: -1 is stored as 0xFF here and as 0xFFFF in the long form.
    EXPECT_EQ(record[0], c.number & 0xFF);
    EXPECT_EQ(Slots(record, 1, 48), Padded(c.slots, 48));
  }
}

TEST(NumberedTexts, ChineseTextTravelsAsItsCodes) {
  const Bytes record = RecordAt(Load(kLongTextRecord, Lines({"1," + kPing + kGuo})), 0);
  // 3827 is 0x0EF3 and 2591 is 0x0A1F, sent high byte first.
  EXPECT_EQ(Bytes(record.begin() + 2, record.begin() + 6), (Bytes{0x0E, 0xF3, 0x0A, 0x1F}));
  // 300 is 0x012C. The short form drops the high byte and does not refuse the line.
  EXPECT_EQ(RecordAt(Load(kShortTextRecord, Lines({"300,A"})), 0)[0], 0x2C);
}

TEST(NumberedTexts, LongTextsKeepTheirFirstCharacters) {
  std::string text;
  // 70 characters exceed both the 60 and the 48 slots. The alphabet repeats, so a cut at the wrong
  // end would show in the codes.
  for (int i = 0; i < 70; ++i) text.push_back(static_cast<char>('A' + i % 26));
  std::vector<int> codes;
  for (char ch : text) codes.push_back(100 + (ch - 32));
  const Bytes long_record = RecordAt(Load(kLongTextRecord, Lines({"1," + text})), 0);
  EXPECT_EQ(Slots(long_record, 2, 60), std::vector<int>(codes.begin(), codes.begin() + 60));
  const Bytes record = RecordAt(Load(kShortTextRecord, Lines({"1," + text})), 0);
  EXPECT_EQ(Slots(record, 1, 48), std::vector<int>(codes.begin(), codes.begin() + 48));
}

TEST(NumberedTexts, LoadersStopAtTheirLimit) {
  std::vector<std::string> lines = NumberedLineList(3001, "T");
  lines.insert(lines.begin() + 5, "   ");
  const RecordList long_list = Load(kLongTextRecord, Lines(lines));
  ASSERT_EQ(long_list.size(), kLongTextLimit);
  // The number must be read from both bytes: 3000 is 0x0BB8. It also shows that the blank line
  // inserted above took no place.
  EXPECT_EQ(RecordAt(long_list, 2999)[0] << 8 | RecordAt(long_list, 2999)[1], 3000);
  // One line more than the short form takes. Number 256 would not fit its single number byte.
  const RecordList list = Load(kShortTextRecord, test::NumberedLines(256, "T"));
  ASSERT_EQ(list.size(), kShortTextLimit);
  EXPECT_EQ(RecordAt(list, 254)[0], 255);
}

TEST(NumberedTexts, FrameLengthsFollowTheRecordSize) {
  const RecordList six = Load(kLongTextRecord, test::NumberedLines(6, "T"));
  // The same records go out under different commands. BuildAll checks the command byte, while the
  // lengths depend on record size and count: 2 * (9 + 4 * 122) + 2 = 996.
  std::vector<FrameSeen> frames = BuildAll(six, link::CmdExtInfo2, 4);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].index, 1);
  EXPECT_EQ(frames[0].count, 4);
  EXPECT_EQ(frames[0].length, 996);
  EXPECT_EQ(frames[1].index, 5);
  EXPECT_EQ(frames[1].count, 2);
  EXPECT_EQ(frames.back().count, 2);

  frames = BuildAll(six, link::CmdIngredients, 4);
  EXPECT_EQ(frames.size(), 2u);

  const RecordList three = Load(kLongTextRecord, test::NumberedLines(3, "T"));
  frames = BuildAll(three, link::CmdDescriptions, 1);
  ASSERT_EQ(frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].index, i + 1);
    EXPECT_EQ(frames[i].count, 1);
    EXPECT_EQ(frames[i].length, 264);
  }
  const RecordList short3 = Load(kShortTextRecord, test::NumberedLines(3, "T"));
  // A short record of 97 bytes gives 2 * (9 + 97) + 2 = 214, against 264 for a long one of 122
  // bytes under the same command.
  frames = BuildAll(short3, link::CmdDescriptions, 1);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].index, 3);
  EXPECT_EQ(frames[2].length, 214);
}

// --- Extended information 1 -----------------------------------------------------

TEST(ExtInfo1Records, FourTextsTakeOnlyTheirSlots) {
  // After the 2-byte number the texts follow one another without fixed places. The slot 0x270F
  // (9999) separates them and none stands after text 4; the rest of the 512 bytes is zero.
  Bytes expected = {0x00, 0x07, 0x00, 0x85, 0x00, 0x86, 0x27, 0x0F, 0x00,
                    0x87, 0x27, 0x0F, 0x00, 0x88, 0x27, 0x0F, 0x00, 0x89};
  expected.resize(512, 0);
  const RecordList list = Load(kExtInfo1Record, Lines({"7,AB,C,D,E"}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(RecordAt(list, 0), expected);

  // A line that ends after field 2 repeats it as texts 2 to 4.
  Bytes repeated = {0x00, 0x07};
  for (int k = 0; k < 4; ++k) {
    // The separator goes before texts 2 to 4, which gives three separators for four texts.
    if (k > 0) repeated.insert(repeated.end(), {0x27, 0x0F});
    repeated.insert(repeated.end(), {0x00, 0x85, 0x00, 0x86});
  }
  repeated.resize(512, 0);
  EXPECT_EQ(RecordAt(Load(kExtInfo1Record, Lines({"7,AB"})), 0), repeated);
}

TEST(ExtInfo1Records, TextsAreSizedByTheirCharacters) {
  struct Case {
    std::string line;
    Bytes start;  // the record's first bytes; zeros follow up to 512
  };
  const Case cases[] = {
      {"1," + kYan + ",A,B,C",
       {0, 1, 0x13, 0x52, 0x27, 0x0F, 0, 133, 0x27, 0x0F, 0, 134, 0x27, 0x0F, 0, 135}},
      // 3 ASCII and 2 Chinese characters take 10 bytes.
      {"1,ab" + kZhong + "c" + kYan + ",A,B,C",
       {0,    1,    0, 165, 0,    166,  0x15, 0x48, 0,    167,  0x13, 0x52,
        0x27, 0x0F, 0, 133, 0x27, 0x0F, 0,    134,  0x27, 0x0F, 0,    135}},
      // Blanks at the ends are neither counted nor sent; one inside takes a slot.
      {"-1,  A B  ,C,D,E", {0xFF, 0xFF, 0,    133,  0, 100, 0,    134,  0x27, 0x0F,
                            0,    135,  0x27, 0x0F, 0, 136, 0x27, 0x0F, 0,    137}},
      // 0x80 takes the byte after it into one character of code 110.
      {"2,\x80Z,B,C,D", {0, 2, 0, 110, 0x27, 0x0F, 0, 134, 0x27, 0x0F, 0, 135, 0x27, 0x0F, 0, 136}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Bytes expected = c.start;
    expected.resize(512, 0);
    EXPECT_EQ(RecordAt(Load(kExtInfo1Record, Lines({c.line})), 0), expected);
  }
  EXPECT_TRUE(Load(kExtInfo1Record, Lines({"x,A,B,C,D"})).empty());
}

TEST(ExtInfo1Records, CountCharsSeesCharactersAsTheScaleCodeDoes) {
  struct Case {
    std::string text;
    int32_t chars;
  };
  // Two literals are split because a hex escape takes in every hex digit that follows: "\x80A"
  // would be read as one escape, not as 0x80 and 'A'.
  const Case cases[] = {
      {"AB" + kZhong, 3},
      {"  A  ", 1},
      {"", 0},
      {" \t ", 0},
      {"AB\xB0", 3},  // a lone lead byte at the end is one character
      {"\x80"
       "A",
       1},  // 0x7F to 0x9F take the byte after them
      {"A\x7F"
       "BC",
       3},
      {kPing + kGuo + " x", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(CountChars(c.text), c.chars) << c.text;
}

// Each text keeps at most 127 characters and all four at most 252, allotted
// from text 1 on; a text that the allotment would leave empty keeps one
// character, taken from text 1 first (then 2, then 3), never below one.
TEST(ExtInfo1Records, LongTextsAreCutToTheRecordsRoom) {
  auto text = [](char c, std::size_t n) { return std::string(n, c); };
  std::string chinese;
  // 200 characters are 400 bytes. The case that takes 254 of them gets 127 whole characters; an
  // odd length would end in half of one.
  for (int i = 0; i < 200; ++i) chinese += kZhong;
  struct Case {
    std::string name;
    std::string line;
    std::vector<std::vector<int>> texts;  // the codes of texts 1 to 4 as sent
  };
  // In the first case texts 1 and 2 are allotted 127 and 125, which uses up the 252. Texts 3 and 4
  // then get one character each and text 1 falls to 125. With four texts of 100 the allotment is
  // 100, 100, 52 and 0, so text 1 gives one and keeps 99.
  const Case cases[] = {
      {"127, 127, 5, 5: texts 3 and 4 keep one each, from text 1",
       "1," + text('A', 127) + "," + text('B', 127) + ",CCCCC,DDDDD",
       {Repeat(133, 125), Repeat(134, 125), {135}, {136}}},
      {"texts of 130 are cut to 127 first",
       "1," + text('A', 130) + "," + text('B', 130) + ",C,D",
       {Repeat(133, 125), Repeat(134, 125), {135}, {136}}},
      {"text 1 gives whole two-byte characters",
       "1," + chinese.substr(0, 254) + "," + text('B', 127) + ",C,D",
       {Repeat(5448, 125), Repeat(134, 125), {135}, {136}}},
      {"a text cut short still keeps its characters for text 4",
       "1," + text('C', 100) + "," + text('C', 100) + "," + text('C', 100) + "," + text('C', 100),
       {Repeat(135, 99), Repeat(135, 100), Repeat(135, 52), {135}}},
      {"a short text 1 gives too",
       "1,AAAAA," + text('B', 127) + "," + text('C', 127) + ",DD",
       {Repeat(133, 4), Repeat(134, 127), Repeat(135, 120), {136}}},
      {"text 1 never below one: text 2 gives",
       "1,A," + text('B', 127) + "," + text('C', 127) + ",DD",
       {{133}, Repeat(134, 126), Repeat(135, 124), {136}}},
      {"two for texts 3 and 4 from text 1",
       "1," + text('A', 126) + "," + text('B', 126) + ",CCC,DDD",
       {Repeat(133, 124), Repeat(134, 126), {135}, {136}}},
      {"a two-byte character is never split",
       "1,A" + chinese + ",B,C,D",
       {[] {
          // The 127 characters kept are the 'A' and 126 two-byte ones. The 'A' shifts the pairs by
          // one byte, so a cut after 254 bytes would fall inside a character.
          std::vector<int> codes = {133};
          codes.resize(127, 5448);
          return codes;
        }(),
        {134},
        {135},
        {136}}},
      {"texts that fill the room exactly are sent whole",
       "1," + text('D', 63) + "," + text('D', 63) + "," + text('D', 63) + "," + text('D', 63),
       {Repeat(136, 63), Repeat(136, 63), Repeat(136, 63), Repeat(136, 63)}},
      {"127, 125 and nothing else fit as they are",
       "1," + text('A', 127) + "," + text('B', 123) + ",C,D",
       {Repeat(133, 127), Repeat(134, 123), {135}, {136}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes expected = {0, 1};
    for (std::size_t k = 0; k < 4; ++k) {
      if (k > 0) expected.insert(expected.end(), {0x27, 0x0F});
      for (int code : c.texts[k]) {
        expected.push_back(static_cast<uint8_t>(code >> 8));
        expected.push_back(static_cast<uint8_t>(code));
      }
    }
    // Must come before the resize, which would silently cut an expectation that is too long for
    // the record.
    ASSERT_LE(expected.size(), 512u);
    expected.resize(512, 0);
    EXPECT_EQ(RecordAt(Load(kExtInfo1Record, Lines({c.line})), 0), expected);
  }

  // The wire bytes of 127, 127, 5, 5: the four texts fill the record to its
  // last byte, 8 + 2 x 252 = 512.
  const Bytes record = RecordAt(
      Load(kExtInfo1Record, Lines({"1," + text('A', 127) + "," + text('B', 127) + ",CCCCC,DDDDD"})),
      0);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 4), (Bytes{0x00, 0x01, 0x00, 0x85}));
  // Text 1 has 125 codes in bytes 2 to 251, so the first separator is at 252 and text 2 starts at
  // 254.
  EXPECT_EQ(Bytes(record.begin() + 248, record.begin() + 258),
            (Bytes{0x00, 0x85, 0x00, 0x85, 0x27, 0x0F, 0x00, 0x86, 0x00, 0x86}));
  // Text 2 ends at byte 503. Then come a separator, the one code of text 3, another separator, and
  // the one code of text 4 in bytes 510 and 511.
  EXPECT_EQ(Bytes(record.begin() + 500, record.end()),
            (Bytes{0x00, 0x86, 0x00, 0x86, 0x27, 0x0F, 0x00, 0x87, 0x27, 0x0F, 0x00, 0x88}));
}

TEST(ExtInfo1Records, LoaderStopsAtItsLimit) {
  const RecordList list = Load(kExtInfo1Record, test::NumberedLines(3001, "A,B,C,D"));
  ASSERT_EQ(list.size(), kExtInfo1Limit);
  EXPECT_EQ(RecordAt(list, 2999)[0] << 8 | RecordAt(list, 2999)[1], 3000);
}

TEST(ExtInfo1Records, OneRecordPerFrameOf1044Characters) {
  const RecordList list = Load(kExtInfo1Record, test::NumberedLines(5, "A,B,C,D"));
  const std::vector<FrameSeen> frames = BuildAll(list, link::CmdExtInfo1, 1);
  ASSERT_EQ(frames.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(frames[i].index, i + 1);
    EXPECT_EQ(frames[i].count, 1);
    // 2 * (9 + 512) + 2 = 1044. The length is the same however short the texts are, because the
    // record is filled up with zeros.
    EXPECT_EQ(frames[i].length, 1044);
  }
  const std::string closing = test::ClosingFrameText(link::CmdExtInfo1, 5);
  // 8 header bytes and the checksum make 18 characters, and the two marks make 20.
  EXPECT_EQ(closing.size(), 20u);
  EXPECT_EQ(FrameBytes(closing), (Bytes{0, 0, 1, 1, 0x33, 0x00, 0x05, 0x00}));
}

}  // namespace
}  // namespace nvx::records
