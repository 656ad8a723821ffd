// The four fixed-size tables: what each line gives, the zero fill to the
// table's size, the limits, and the frames that cut the tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "frame_text.h"
#include "link/link_state.h"
#include "platform/seam.h"
#include "record_files.h"
#include "records/record_list.h"
#include "records/tables.h"

namespace nvx::records {
namespace {

using Bytes = std::vector<int>;

using test::FrameAsGiven;  // golden checksums given, so checked rather than recomputed
using test::HostFile;
using test::Load;

// `p` counts from 0, while the indices in frames count from 1.
Bytes Entry(const RecordList& list, std::size_t p) {
  return Bytes(list.At(p), list.At(p) + list.record_size());
}

// Tells a filler record from a key with the number 0: the line "9," gives 1 0 0 0 0, which is not
// zero because of its first byte.
bool IsZero(const RecordList& list, std::size_t p) {
  for (int b : Entry(list, p)) {
    if (b != 0) return false;
  }
  return true;
}

// The 16-bit codes of a record's text slots, most significant byte first.
std::vector<int> Codes(const RecordList& list, std::size_t p, int slots) {
  std::vector<int> codes;
  // The shift binds tighter than the bar, so a slot is (high << 8) | low: 0B A3 gives 2979.
  // `slots` may be smaller than the record's width, which reads just the start of the text.
  for (int i = 0; i < slots; ++i) codes.push_back(list.At(p)[2 * i] << 8 | list.At(p)[2 * i + 1]);
  return codes;
}

std::vector<int> PadCodes(std::vector<int> codes, int slots) {
  // The zeros make the comparison reach the end of the record, so stray codes behind a short text
  // fail it.
  codes.resize(slots, 0);
  return codes;
}

// Lines `from` to `to`, each the format given its number (once or twice).
std::string Lines(int from, int to, const char* format) {
  std::string text;
  char line[64];
  for (int i = from; i <= to; ++i) {
    // `i` is passed twice for formats such as "%d,%d"; a format with one %d ignores the surplus
    // argument. A line must fit in 63 characters, as snprintf cuts longer ones.
    std::snprintf(line, sizeof line, format, i, i);
    text += line;
    text += "\r\n";
  }
  return text;
}

using Frame = test::CutFrame;
using test::CutFrames;

// --- shortcut keys -------------------------------------------------------

struct KeyTable {
  const char* name;
  const RecordKind& kind;
  // The number of records the list must end up with, however many usable lines the file has.
  std::size_t size;
};
const KeyTable kKeyTables[] = {{"176 keys", kShortcutKeyEntry176, 176},
                               {"196 keys", kShortcutKeyEntry196, 196}};

// The file tests watch the dispatch hook of the seam.
using ShortcutKeyFile = test::SeamTest;

TEST_F(ShortcutKeyFile, LinesGiveKeysInLineOrderThenEmptyKeys) {
  // A key is a 1 followed by field 2 as 32 bits, most significant byte first: $10 is 16 and ends
  // in 10, -1 is FF FF FF FF. -2147483648 still fits, while 4294967296 is 2 to the 32nd and drops
  // its line.
  const struct {
    const char* what;
    std::string text;
    std::vector<Bytes> keys;
  } cases[] = {
      {"a line whose field 2 does not convert is dropped",
       "1,1001\n2,1002\n3,x\n4,1004\n",
       {{1, 0, 0, 3, 0xE9}, {1, 0, 0, 3, 0xEA}, {1, 0, 0, 3, 0xEC}}},
      {"field 1 plays no part", "9,1001\n1,1001\n", {{1, 0, 0, 3, 0xE9}, {1, 0, 0, 3, 0xE9}}},
      {"a line without separator is its own field 2", "7", {{1, 0, 0, 0, 7}}},
      {"an empty field 2 gives 0 with byte 1 set", "9,\n", {{1, 0, 0, 0, 0}}},
      {"negative numbers in two's complement", "5,-1\n", {{1, 0xFF, 0xFF, 0xFF, 0xFF}}},
      {"hexadecimal after a dollar sign", "5,$10\n", {{1, 0, 0, 0, 0x10}}},
      {"all 32 bits",
       "1,0x7FFFFFFF\n2,-2147483648\n",
       {{1, 0x7F, 0xFF, 0xFF, 0xFF}, {1, 0x80, 0, 0, 0}}},
      {"a,b,c is dropped: its field 2 is b", "a,b,c\n5,6,7\n", {{1, 0, 0, 0, 6}}},
      {"blank lines take no key",
       "\n1,5\n  \t\n\n2,6\r\n \r\n",
       {{1, 0, 0, 0, 5}, {1, 0, 0, 0, 6}}},
      {"a file of blank lines only", "\n \n\t\n", {}},
      {"an empty file", "", {}},
      {"a number out of the 32-bit range drops the line", "1,4294967296\n2,3\n", {{1, 0, 0, 0, 3}}},
  };
  for (const KeyTable& table : kKeyTables) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(table.name) + ": " + c.what);
      const RecordList list = Load(table.kind, c.text);
      ASSERT_EQ(list.size(), table.size);
      ASSERT_EQ(list.record_size(), kShortcutKeyEntrySize);
      // `keys` lists the usable lines without gaps, so a dropped line must move the later ones up.
      // The records behind them have to be filler up to the table's end.
      for (std::size_t k = 0; k < c.keys.size(); ++k) EXPECT_EQ(Entry(list, k), c.keys[k]) << k;
      for (std::size_t k = c.keys.size(); k < table.size; ++k) EXPECT_TRUE(IsZero(list, k)) << k;
    }
  }
}

TEST_F(ShortcutKeyFile, StopsReadingAtTheTablesSize) {
  // 300 usable lines, the last of them bad: only the first 176 or 196 are read.
  const std::string text = Lines(1, 299, "%d,%d") + "300,bad\n";
  for (const KeyTable& table : kKeyTables) {
    SCOPED_TRACE(table.name);
    int dispatches = 0;
    platform::TestSeam().on_dispatch = [&] { ++dispatches; };
    const RecordList list = Load(table.kind, text);
    // Cleared before the checks because the hook refers to the local `dispatches`, which ends with
    // this pass of the loop.
    platform::TestSeam().on_dispatch = nullptr;
    ASSERT_EQ(list.size(), table.size);
    for (std::size_t k = 0; k < table.size; ++k) {
      // Key k comes from line k + 1, so key 175 holds 176, or B0. The high byte stays 0 for both
      // sizes, as 196 is below 256.
      EXPECT_EQ(Entry(list, k),
                (Bytes{1, 0, 0, static_cast<int>((k + 1) >> 8), static_cast<int>((k + 1) & 0xFF)}))
          << k;
    }
    // Messages are dispatched after every appended key but the one that fills the table.
    EXPECT_EQ(dispatches, static_cast<int>(table.size) - 1);
  }
}

TEST_F(ShortcutKeyFile, NoDispatchWhileZeroFilling) {
  int dispatches = 0;
  platform::TestSeam().on_dispatch = [&] { ++dispatches; };
  const RecordList list = Load(kShortcutKeyEntry196, "1,1\n\n2,2\n");
  platform::TestSeam().on_dispatch = nullptr;
  EXPECT_EQ(list.size(), 196u);
  // One dispatch for each of the two keys. The blank line and the 194 filler records add none, and
  // as the file does not fill the table, the last key read has its dispatch too.
  EXPECT_EQ(dispatches, 2);
}

TEST(ShortcutKeyFrames, FirstFrameOf176KeyTable) {
  const RecordList list = Load(kShortcutKeyEntry176, "1,1001\n2,1002\n3,x\n4,1004\n");
  const std::vector<Frame> frames = CutFrames(list, link::CmdShortcutKeys, 11);
  ASSERT_EQ(frames.size(), 16u);
  Bytes first = {0x00, 0x00, 0x01, 0x01, 0x15, 0x00, 0x01, 0x0B, 0x01, 0x00, 0x00, 0x03,
                 0xE9, 0x01, 0x00, 0x00, 0x03, 0xEA, 0x01, 0x00, 0x00, 0x03, 0xEC};
  // Eight empty keys of 5 bytes fill the frame up to 11 keys; the given checksum comes after them.
  first.resize(first.size() + 8 * 5, 0);
  first.push_back(0x11);
  EXPECT_EQ(frames[0].text, FrameAsGiven(first));
  EXPECT_EQ(frames[0].text.size(), 130u);
}

TEST(ShortcutKeyFrames, LastFrameOf196KeyTableOfEmptyKeys) {
  const RecordList list = Load(kShortcutKeyEntry196, "\n");
  const std::vector<Frame> frames = CutFrames(list, link::CmdShortcutKeys, 11);
  ASSERT_EQ(frames.size(), 18u);
  // Index BC is 188 = 1 + 17 * 11, and the count is 09, as 196 - 187 keys are left.
  Bytes last = {0x00, 0x00, 0x01, 0x01, 0x15, 0x00, 0xBC, 0x09};
  last.resize(last.size() + 45, 0);
  last.push_back(0x23);
  EXPECT_EQ(frames.back().text, FrameAsGiven(last));
  EXPECT_EQ(frames.back().text.size(), 110u);
}

TEST(ShortcutKeyFrames, IndicesAndCountsOfBothTables) {
  const struct {
    const RecordKind& kind;
    std::size_t frames;
    int last_count;
    uint8_t per_frame_after;
    uint16_t index_after;
  } cases[] = {
      {kShortcutKeyEntry176, 16, 11, 11, 177},
      {kShortcutKeyEntry196, 18, 9, 9, 197},
  };
  for (const auto& c : cases) {
    const RecordList list = Load(c.kind, "1,1\n");
    const std::vector<Frame> frames = CutFrames(list, link::CmdShortcutKeys, 11);
    ASSERT_EQ(frames.size(), c.frames);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      SCOPED_TRACE(f);
      EXPECT_EQ(frames[f].index, 1 + 11 * f);
      const int count = f + 1 == frames.size() ? c.last_count : 11;
      EXPECT_EQ(frames[f].count, count);
      // 9 bytes besides the keys and 5 per key, two hex digits per byte, plus two framing
      // characters: 130 for a full frame, 110 for one of nine keys.
      EXPECT_EQ(frames[f].text.size(), 2u * (9 + 5 * count) + 2);
      // The frame carries its first index and its count.
      EXPECT_EQ(
          frames[f].text.substr(11, 6),
          FrameAsGiven(Bytes{frames[f].index >> 8, frames[f].index & 0xFF, count}).substr(1, 6));
    }
    // The last frame carries what is left; the index after it is past the table.
    EXPECT_EQ(frames.back().count, c.per_frame_after);
    // 166 + 11 = 177 and 188 + 9 = 197. Together with the index check in the loop this shows that
    // the frames cover the table without gap or overlap.
    EXPECT_EQ(frames.back().index + frames.back().count, c.index_after);
  }
}

// --- character strings ---------------------------------------------------

struct StringWidth {
  const char* name;
  const RecordKind& kind;
  // Two bytes per slot, so the records are 40 or 24 bytes long.
  int slots;
};
const StringWidth kStringWidths[] = {{"20 characters", kCharStringRecord20, 20},
                                     {"12 characters", kCharStringRecord12, 12}};

TEST(CharStringFile, WholeLineIsTheTextUntrimmedAndUnsplit) {
  // Two cases pass a separator that occurs in the text, a comma and a tab; the codes 112 and 173
  // inside the expected strings show that the line is not split there.
  const struct {
    const char* what;
    std::string text;
    char separator;
    std::vector<std::vector<int>> strings;
  } cases[] = {
      {"blanks and a separator are characters of the text",
       "  A,B\n",
       ',',
       {{100, 100, 133, 112, 134}}},
      {"trailing blanks are kept, CR LF is not", "AB  \r\n", ',', {{133, 134, 100, 100}}},
      {"a tab inside the text is a control character", "A\tB\n", '\t', {{133, 173, 134}}},
      {"three lines, blank lines between do not shift them",
       "one\n\n \ntwo\n\t\nthree",
       ',',
       {{179, 178, 169}, {184, 187, 179}, {184, 172, 182, 169, 169}}},
      {"the empty file", "", ',', {}},
  };
  for (const StringWidth& width : kStringWidths) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(width.name) + ": " + c.what);
      const RecordList list = Load(width.kind, c.text, c.separator);
      ASSERT_EQ(list.size(), kCharStrings);
      ASSERT_EQ(list.record_size(), 2u * width.slots);
      for (std::size_t k = 0; k < c.strings.size(); ++k) {
        EXPECT_EQ(Codes(list, k, width.slots), PadCodes(c.strings[k], width.slots)) << k;
      }
      for (std::size_t k = c.strings.size(); k < kCharStrings; ++k) {
        EXPECT_TRUE(IsZero(list, k)) << k;
      }
    }
  }
}

TEST(CharStringFile, KeepsTheFirstCharactersAndTheFirstTenLines) {
  for (const StringWidth& width : kStringWidths) {
    SCOPED_TRACE(width.name);
    // 25 characters: ABCDEFGHIJKLMNOPQRSTUVWXY.
    const RecordList long_line = Load(width.kind, "ABCDEFGHIJKLMNOPQRSTUVWXY\n");
    std::vector<int> want;
    // Capitals have consecutive codes from 133, so the 12-slot text ends with L, 144, and the
    // 20-slot one with T, 152. The 25 letters are longer than either.
    for (int i = 0; i < width.slots; ++i) want.push_back(133 + i);
    EXPECT_EQ(Codes(long_line, 0, width.slots), want);

    // Entry 9 is L10: 144 for L, then 117 and 116, as the digits run upwards from 116 for 0.
    const RecordList twelve = Load(width.kind, Lines(1, 12, "L%d"));
    ASSERT_EQ(twelve.size(), kCharStrings);
    // L10 is the last entry; L11 and L12 are not read.
    EXPECT_EQ(Codes(twelve, 9, width.slots), PadCodes({144, 117, 116}, width.slots));
  }
}

TEST(CharStringFrames, CountsByWidth) {
  const struct {
    const RecordKind& kind;
    uint8_t per_frame;
    std::vector<std::pair<int, int>> frames;  // index, count
    // Bytes that one record takes in the frame, two per character.
    std::size_t wire;
  } cases[] = {
      {kCharStringRecord12, 4, {{1, 4}, {5, 4}, {9, 2}}, 24},
      {kCharStringRecord20, 5, {{1, 5}, {6, 5}}, 40},
  };
  for (const auto& c : cases) {
    const RecordList list = Load(c.kind, "a\nb\nc\n");
    const std::vector<Frame> frames = CutFrames(list, link::CmdCharStrings, c.per_frame);
    // The ten strings split into 4 + 4 + 2 at the narrow width and 5 + 5 at the wide one, so full
    // frames hold 96 or 200 bytes of records.
    ASSERT_EQ(frames.size(), c.frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
      EXPECT_EQ(frames[f].index, c.frames[f].first);
      EXPECT_EQ(frames[f].count, c.frames[f].second);
      EXPECT_EQ(frames[f].text.size(), 2 * (9 + c.frames[f].second * c.wire) + 2);
    }
  }
}

TEST(CharStringFrames, FirstFrameOf12CharacterStrings) {
  const RecordList list = Load(kCharStringRecord12, "  A,B\n");
  const std::vector<Frame> frames = CutFrames(list, link::CmdCharStrings, 4);
  Bytes first = {0x00, 0x00, 0x01, 0x01, 0x18, 0x00, 0x01, 0x04, 0x00,
                 100,  0x00, 100,  0x00, 133,  0x00, 112,  0x00, 134};
  // Eight header bytes and four records of 24 bytes. The list above ends within the first record;
  // the resize adds the rest of it and three empty strings.
  first.resize(8 + 4 * 24, 0);
  first.push_back(0x9D);
  EXPECT_EQ(frames[0].text, FrameAsGiven(first));
}

// --- advertisements ------------------------------------------------------

TEST(AdvertisementFile, TextAndTwoNumbersCutToWidth) {
  const std::vector<int> sale = {151, 165, 176, 169};
  // 70000 is 0x11170, so two bytes keep 11 70, and -1 keeps FF in one. A missing third field takes
  // field 2 again: 300 is 0x012C, and its low byte is 2C.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::pair<std::vector<int>, Bytes>> ads;  // codes, bytes 65 to 67
  } cases[] = {
      {"Sale,300,2", "Sale,300,2\n", {{sale, {0x01, 0x2C, 0x02}}}},
      {"a missing field 3 reads field 2", "Sale,300\n", {{sale, {0x01, 0x2C, 0x2C}}}},
      {"numbers keep their low 16 and 8 bits", "Sale,70000,-1\n", {{sale, {0x11, 0x70, 0xFF}}}},
      {"fields after the third are ignored", "Sale,1,2,x\n", {{sale, {0x00, 0x01, 0x02}}}},
      {"a bad field 2, a bad field 3 and a lone text are dropped",
       "Sale,x,2\nSale,1,y\nSale\nSale,$10,3\n",
       {{sale, {0x00, 0x10, 0x03}}}},
      {"an empty text field is the text 0", ",5,6\n", {{{116}, {0x00, 0x05, 0x06}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordList list = Load(kAdvertisementRecord, c.text);
    ASSERT_EQ(list.size(), kAdvertisements);
    ASSERT_EQ(list.record_size(), kAdvertisementRecordSize);
    for (std::size_t k = 0; k < c.ads.size(); ++k) {
      EXPECT_EQ(Codes(list, k, kAdvertisementSlots), PadCodes(c.ads[k].first, kAdvertisementSlots));
      // Behind the 64 bytes of text come the first number in two bytes, most significant first,
      // and the second number in one.
      EXPECT_EQ(Bytes(list.At(k) + 64, list.At(k) + 67), c.ads[k].second);
    }
    for (std::size_t k = c.ads.size(); k < kAdvertisements; ++k) EXPECT_TRUE(IsZero(list, k)) << k;
  }
}

TEST(AdvertisementFile, StopsAtEightAndFramesTwoPerFrame) {
  // Ad9 is a usable line and still absent from the table, because reading stops at the eighth
  // record.
  const RecordList list = Load(kAdvertisementRecord, Lines(1, 9, "Ad%d,1,2") + "bad\n");
  ASSERT_EQ(list.size(), kAdvertisements);
  EXPECT_EQ(Codes(list, 7, 3), (std::vector<int>{133, 168, 124}));  // Ad8
  const std::vector<Frame> frames = CutFrames(list, link::CmdAdvertisements, 2);
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(frames[f].index, 1 + 2 * f);
    EXPECT_EQ(frames[f].count, 2);
    // 2 * (9 + 134) + 2 = 288 characters, the same for each frame, as eight records divide evenly
    // by two.
    EXPECT_EQ(frames[f].text.size(), 2u * (9 + 2 * 67) + 2);
  }
}

// --- units of measure ----------------------------------------------------

TEST(MeasureUnitFile, FieldOneInThreeSlots) {
  // "litre" is cut to "lit", and "kg" leaves a zero slot. BD EF is one character and takes one
  // slot, not two.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::vector<int>> units;
  } cases[] = {
      {"kg,1,2: the other fields are ignored", "kg,1,2\n", {{175, 171, 0}}},
      {"longer texts keep three characters", "litre\n", {{176, 173, 184}}},
      {"a Chinese character", "\xBD\xEF\n", {{2979, 0, 0}}},  // 斤: zone 29, position 79
      {"an empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordList list = Load(kMeasureUnitRecord, c.text);
    ASSERT_EQ(list.size(), kMeasureUnits);
    ASSERT_EQ(list.record_size(), 6u);
    for (std::size_t k = 0; k < c.units.size(); ++k) EXPECT_EQ(Codes(list, k, 3), c.units[k]);
    for (std::size_t k = c.units.size(); k < kMeasureUnits; ++k) EXPECT_TRUE(IsZero(list, k)) << k;
  }
}

TEST(MeasureUnitFile, SixtyLinesGiveTheFirstFifty) {
  const RecordList list = Load(kMeasureUnitRecord, Lines(1, 60, "%d"));
  ASSERT_EQ(list.size(), kMeasureUnits);
  EXPECT_EQ(Codes(list, 49, 3), (std::vector<int>{121, 116, 0}));  // "50"
}

TEST(MeasureUnitFrames, OneFrameOfFifty) {
  const RecordList list = Load(kMeasureUnitRecord, "");
  const std::vector<Frame> frames = CutFrames(list, link::CmdMeasureUnits, 50);
  ASSERT_EQ(frames.size(), 1u);
  // Command 1F, index 1 and count 32, which is 50 in decimal: the entire table goes into one
  // frame.
  Bytes frame = {0x00, 0x00, 0x01, 0x01, 0x1F, 0x00, 0x01, 0x32};
  frame.resize(8 + 300, 0);
  frame.push_back(0xAB);
  EXPECT_EQ(frames[0].text, FrameAsGiven(frame));
  // 2 * (8 + 300 + 1) + 2 = 620: header, records and checksum in hex digits, and the two framing
  // characters.
  EXPECT_EQ(frames[0].text.size(), 620u);
  EXPECT_EQ(frames[0].count, 50);
}

}  // namespace
}  // namespace nvx::records
