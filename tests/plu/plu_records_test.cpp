/*
 * Checks how PLU text lines become binary records, first line by line, then through whole files,
 * and last inside a frame. Fill runs one line through the fill function of a RecordKind and gives
 * the bytes, or nothing for a dropped line. Expected bytes are literals or come from Wire, which
 * counts its checksum apart from the tested code. WithField and LineC vary single fields of a good
 * line, so a changed result can be traced to one field. Comments number record bytes from 1, while
 * the indices in the code start at 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "link/link_state.h"
#include "record_files.h"
#include "records/plu.h"

namespace nvx::records {
namespace {

using Bytes = std::vector<uint8_t>;
using test::HostFile;
using test::NumberedLines;

// The record a line gives, or nothing when the line is dropped.
std::optional<Bytes> Fill(const RecordKind& kind, const std::string& line, char separator = ',') {
  // The 0xEE filling makes a byte that the fill function leaves unwritten stand out; with zeros it
  // could pass for an empty slot.
  Bytes record(kind.record_size, 0xEE);
  if (!kind.fill(line, static_cast<uint8_t>(separator), record)) return std::nullopt;
  return record;
}

// Expected bytes, written piece by piece.
struct Wire {
  // The bytes so far. The append calls return the object itself, so a record reads as one chain in
  // wire order.
  Bytes b;
  Wire& n8(uint32_t v) { return put(v, 1); }
  Wire& n16(uint32_t v) { return put(v, 2); }
  Wire& n32(uint32_t v) { return put(v, 4); }
  Wire& codes(std::vector<int> c, std::size_t slots) {
    // Pads with zero codes up to the slot count, and cuts codes beyond it.
    c.resize(slots, 0);
    for (int code : c) n16(static_cast<uint32_t>(code));
    return *this;
  }
  // Closes the record with its checksum, counted here on its own.
  Bytes sum() {
    // The total covers what was appended before, so this call comes last. It also appends to `b`,
    // and a second call would add a second checksum.
    uint32_t total = 0;
    for (uint8_t x : b) total += x;
    b.push_back(static_cast<uint8_t>(~total));
    return b;
  }
  // Writes the low `bytes` bytes of v, high byte first: put(1234, 4) gives 00 00 04 D2. A negative
  // value cast to unsigned keeps its two's complement form, -150 giving FF FF FF 6A.
  Wire& put(uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
};

// Fifteen fields, exactly what format A reads and two fewer than format B looks for.
const char kWorkedLine[] = "1,12345,AB,12.34,1,2,7,3,4,5,6,7,8,9,10";

TEST(PluRecordA, WorkedLineByteForByte) {
  const Bytes want = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x30, 0x39, 0x00, 0x00,  // 1-10
                      0x00, 0x85, 0x00, 0x86, 0,    0,    0,    0,    0,    0,    0, 0,
                      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0,  // 11-34
                      0x00, 0x00, 0x04, 0xD2, 0x00, 0x01, 0x02, 0x02, 0xBC, 0x03,        // 35-44
                      0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x07, 0x08, 0x00, 0x09,        // 45-54
                      0x0A, 0xBF};
  EXPECT_EQ(Fill(kPluRecordA, kWorkedLine), want);
  unsigned sum = 0;
  // Leaves out the last byte, the checksum. The sum 0x340 has the low byte 0x40, whose complement
  // is the BF that closes the literal, so the literal is checked against itself too.
  for (std::size_t i = 0; i + 1 < want.size(); ++i) sum += want[i];
  EXPECT_EQ(sum, 0x340u);
}

// A line with too few fields repeats its last one: the worked line ends at field 15, so fields 16
// and 17 both read its 10. With fields of their own they give 16 and 17, and the surplus field 18
// is ignored.
TEST(PluRecordB, ReadsFields16And17FromTheLastField) {
  const std::optional<Bytes> a = Fill(kPluRecordA, kWorkedLine);
  const std::optional<Bytes> b = Fill(kPluRecordB, kWorkedLine);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(b->size(), 58u);
  // Formats A and B agree on the 55 bytes before A's checksum; B puts its two extra bytes after
  // them.
  EXPECT_EQ(Bytes(b->begin(), b->begin() + 55), Bytes(a->begin(), a->begin() + 55));
  EXPECT_EQ((*b)[55], 10);
  EXPECT_EQ((*b)[56], 10);
  EXPECT_EQ((*b)[57], 0xAB);  // ~(0x340 + 20)

  const std::optional<Bytes> own = Fill(kPluRecordB, std::string(kWorkedLine) + ",16,17,18");
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)[55], 16);
  EXPECT_EQ((*own)[56], 17);
}

TEST(PluRecord, ChecksumIsTheComplementOfTheSum) {
  // The sum is chosen larger than one byte, so that only its low byte 0x34 counts; the complement
  // is 0xCB. With no bytes the sum is 0 and the result 0xFF.
  Bytes bytes(18, 0xFF);
  bytes.push_back(0x46);  // 18 × 0xFF + 0x46 = 0x1234
  EXPECT_EQ(PluRecordChecksum(bytes.data(), bytes.size()), 0xCB);
  EXPECT_EQ(PluRecordChecksum(bytes.data(), 0), 0xFF);
}

TEST(PluHundredths, ExtendedPrecisionWithTheNudge) {
  struct Case {
    const char* field;
    std::optional<int32_t> want;
  };
  // 0.29 × 100 in plain double arithmetic is just under 29 and would be cut to 28. What remains
  // below a hundredth is dropped, so 1.005 gives 100. Past the 32-bit range the value wraps:
  // 42949673.01 is 2^32 + 5 hundredths and gives 5. Text that is no number, or an exponent out of
  // range, gives no value.
  const Case cases[] = {
      {"12.34", 1234},
      {"0.29", 29},
      {"5", 500},
      {"1.005", 100},
      {"0", 0},
      {"-0", 0},
      {"0.001", 0},
      {"-1.5", -150},  // away from zero: a negative price is not cut short
      {"-0.29", -29},
      {"-12.34", -1234},
      {"-0.001", 0},
      {"1e2", 10000},
      {"21474836.47", 2147483647},
      {"21474836.48", INT32_MIN},  // only the low 32 bits travel
      {"42949672.96", 0},
      {"42949673.01", 5},
      {"12,34", std::nullopt},
      {"abc", std::nullopt},
      {"1e99999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PluHundredths(c.field), c.want) << c.field;
}

TEST(PluField7, WorkedValues) {
  struct Case {
    const char* field;
    std::optional<int32_t> want;
  };
  // Up to 99 the value is multiplied by 100. Above that it is counted in thirties, rounded to the
  // nearest with half going up, then multiplied by 100 with 1 added: 104 is 3 × 30 + 14 and gives
  // 301, 105 is 3 × 30 + 15 and gives 401. A leading $ marks hexadecimal, so $10 is 16 and gives
  // 1600. Text that is no whole number counts as 0.
  const Case cases[] = {
      {"7", 700},
      {"99", 9900},
      {"100", 301},
      {"105", 401},  // remainder 15 goes up
      {"104", 301},
      {"365", 1201},
      {"0", 0},  // an empty field reads "0"
      {"abc", 0},
      {"1.5", 0},
      {"-5", -500},
      {"$10", 1600},
      {"21474837", 71582801},  // above 99: by thirties
      {"-21474836", -2147483600},
      {"-21474837", std::nullopt},  // leaves the 32-bit range: the line is dropped
      {"2147483647", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PluField7(c.field), c.want) << c.field;
}

// The worked line with one field replaced (1-based), in format A or B.
std::string WithField(int n, const std::string& value, const std::string& line = kWorkedLine) {
  std::vector<std::string> fields;
  std::string rest = line;
  // Each round takes the text before the next comma, then erases it together with the comma. What
  // is left after the last comma is the final field, added below the loop.
  for (std::size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1)) {
    fields.push_back(rest.substr(0, at));
  }
  fields.push_back(rest);
  // at() throws when n is beyond the fields of the line, so this can replace a field but not
  // append one.
  fields.at(static_cast<std::size_t>(n - 1)) = value;
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
  return out;
}

TEST(PluRecordAB, FieldsThatDropAndFieldsThatTakeZero) {
  for (const RecordKind* kind : {&kPluRecordA, &kPluRecordB}) {
    const std::optional<Bytes> f7 = Fill(*kind, WithField(7, "abc"));
    ASSERT_TRUE(f7);
    // Bytes 41 and 42 hold field 7. Text there gives 0 and the line is kept, with a checksum that
    // matches the zeros.
    EXPECT_EQ((*f7)[41], 0);
    EXPECT_EQ((*f7)[42], 0);
    EXPECT_EQ((*f7)[kind->record_size - 1], PluRecordChecksum(f7->data(), kind->record_size - 1));
    const std::optional<Bytes> minus = Fill(*kind, WithField(7, "-5"));
    ASSERT_TRUE(minus);
    // -5 becomes -500, which is FE0C in 16 bits.
    EXPECT_EQ((*minus)[41], 0xFE);
    EXPECT_EQ((*minus)[42], 0x0C);
    const std::optional<Bytes> price = Fill(*kind, WithField(4, "-1.5"));
    ASSERT_TRUE(price);
    // -1.5 becomes -150, sign-extended over the four price bytes.
    EXPECT_EQ(Bytes(price->begin() + 34, price->begin() + 38), (Bytes{0xFF, 0xFF, 0xFF, 0x6A}));

    // Every field but the text and field 7 drops the line when it does not convert.
    for (int n : {1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}) {
      EXPECT_FALSE(Fill(*kind, WithField(n, "abc"))) << "field " << n;
    }
    EXPECT_TRUE(Fill(*kind, WithField(3, "")));
    EXPECT_TRUE(Fill(*kind, WithField(7, "21474837000")));  // beyond 32 bits: not a number, 0
    EXPECT_FALSE(Fill(*kind, WithField(7, "2147483647")));  // the value leaves the range
    EXPECT_FALSE(Fill(*kind, WithField(7, "-21474837")));
  }
  // Here field 16 is abc, and field 17 falls back on the same last field; in the next line field
  // 16 converts and only field 17 fails.
  EXPECT_FALSE(Fill(kPluRecordB, std::string(kWorkedLine) + ",abc"));  // fields 16 and 17
  EXPECT_FALSE(Fill(kPluRecordB, std::string(kWorkedLine) + ",1,abc"));
  EXPECT_TRUE(Fill(kPluRecordA, std::string(kWorkedLine) + ",abc"));  // beyond its fields
}

TEST(PluRecordAB, DecimalCommaIsNotAPrice) {
  // The host splits with the semicolon and writes the price with a comma.
  EXPECT_FALSE(Fill(kPluRecordA, "1;12345;AB;12,34;1;2;7;3;4;5;6;7;8;9;10", ';'));
  EXPECT_FALSE(Fill(kPluRecordB, "1;12345;AB;12,34;1;2;7;3;4;5;6;7;8;9;10", ';'));
  // The separator leaves no trace in the record: the same fields split by semicolons give the same
  // bytes.
  EXPECT_EQ(Fill(kPluRecordA, "1;12345;AB;12.34;1;2;7;3;4;5;6;7;8;9;10", ';'),
            Fill(kPluRecordA, kWorkedLine));
}

TEST(PluRecordAB, TwelveDigitSplit) {
  struct Case {
    const char* field;
    Bytes want;  // wire bytes 5 to 10
  };
  // The last eight digits go into four bytes and up to four leading digits into the two after
  // them: 123456789012 splits into 56789012 (03 62 88 14) and 1234 (04 D2). Up to eight digits the
  // second part is 0, and an empty field gives zeros without dropping the line.
  const Case cases[] = {
      {"12345", {0x00, 0x00, 0x30, 0x39, 0x00, 0x00}},
      {"123456789012", {0x03, 0x62, 0x88, 0x14, 0x04, 0xD2}},
      {"1234567890123", {0x03, 0x62, 0x88, 0x14, 0x04, 0xD2}},  // the 13th digit is lost
      {"99999999999", {0x05, 0xF5, 0xE0, 0xFF, 0x03, 0xE7}},
      {"", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<Bytes> r = Fill(kPluRecordA, WithField(2, c.field));
    ASSERT_TRUE(r) << c.field;
    EXPECT_EQ(Bytes(r->begin() + 4, r->begin() + 10), c.want) << c.field;
  }
  // A letter in either part of the split drops the line.
  EXPECT_FALSE(Fill(kPluRecordA, WithField(2, "12a45")));
  EXPECT_FALSE(Fill(kPluRecordA, WithField(2, "abcd12345678")));
}

TEST(PluRecordAB, TextIsCutToTwelveSlots) {
  // The literal is split after the escape because B, C, D, E and F are hex digits and would be
  // read as part of it. The two-byte character takes one slot as 1601, the letters B to L take the
  // other eleven as 134 to 144, and M and N are cut.
  const std::optional<Bytes> r = Fill(kPluRecordA, WithField(3,
                                                             "\xB0\xA1"
                                                             "BCDEFGHIJKLMN"));
  ASSERT_TRUE(r);
  EXPECT_EQ(Bytes(r->begin() + 10, r->begin() + 34),
            Wire{}.codes({1601, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144}, 12).b);
}

// A format C line: field n holds n, but for the texts and the price.
std::string LineC(const std::string& f4 = "4", const std::string& f5 = "12.34",
                  const std::string& f8 = "8", const std::string& f23 = "23",
                  const std::string& f6 = "6") {
  // One entry more than there are fields, so that f[n] is field n; entry 0 stays unused.
  std::vector<std::string> f(24);
  for (int n = 1; n <= 23; ++n) f[n] = std::to_string(n);
  f[2] = "12345";
  f[3] = "AB";
  f[4] = f4;
  f[5] = f5;
  f[6] = f6;
  f[8] = f8;
  f[21] = "C";
  f[22] = "D";
  f[23] = f23;
  std::string line = f[1];
  // The bar as separator lets a test put a comma inside a field, such as the price 12,34.
  for (int n = 2; n <= 23; ++n) line += "|" + f[n];
  return line;
}

Bytes WantC(bool long_record, uint32_t f4 = 4, uint32_t f5 = 1234, uint32_t f8 = 8,
            uint32_t f23 = 23) {
  // Mirrors the layout of format C. A long record has two more 16-bit values, field 4 ahead of the
  // price and field 23 ahead of the checksum, which makes 124 bytes out of 120.
  Wire w;
  // The name has 16 slots here, against 12 in formats A and B; the other two texts of the line
  // have 12 each.
  w.n32(1).n32(12345).n16(0).codes({133, 134}, 16);
  if (long_record) w.n16(f4);
  w.n32(f5)
      .n16(6)
      .n8(7)
      .n16(f8)
      .n8(9)
      .n16(10)
      .n16(11)
      .n16(12)
      .n8(13)
      .n16(14)
      .n8(15)
      .n8(16)
      .n8(17)
      .n8(18)
      .n16(19)
      .n32(20);
  w.codes({135}, 12).codes({136}, 12);
  if (long_record) w.n16(f23);
  return w.sum();
}

TEST(PluRecordC, LayoutByScaleVersion) {
  // The references are kept while other versions are asked for, so a later PluRecordC call must
  // not change the kind an earlier one returned.
  const RecordKind& short_c = PluRecordC(150);
  const RecordKind& long_c = PluRecordC(201);
  EXPECT_EQ(short_c.record_size, 120u);
  EXPECT_EQ(long_c.record_size, 124u);
  EXPECT_EQ(PluRecordC(200).record_size, 120u);
  EXPECT_EQ(PluRecordC(0).record_size, 120u);

  EXPECT_EQ(Fill(short_c, LineC(), '|'), WantC(false));
  EXPECT_EQ(Fill(long_c, LineC(), '|'), WantC(true));
  // Fields 4 and 23 play no part in a short record, not even in its checksum.
  EXPECT_EQ(Fill(short_c, LineC("abc", "12.34", "8", "x!"), '|'), WantC(false));
  EXPECT_EQ(Fill(short_c, LineC("999", "12.34", "8", "777"), '|'), WantC(false));
  // $ marks hexadecimal, which makes the byte order visible: $0102 has to arrive as 01 02.
  const std::optional<Bytes> r = Fill(long_c, LineC("$0102", "12.34", "8", "$0A0B"), '|');
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[42], 0x01);  // bytes 43 and 44
  EXPECT_EQ((*r)[43], 0x02);
  EXPECT_EQ((*r)[121], 0x0A);  // bytes 122 and 123
  EXPECT_EQ((*r)[122], 0x0B);
}

TEST(PluRecordC, FieldsThatTakeZero) {
  const RecordKind& short_c = PluRecordC(150);
  const RecordKind& long_c = PluRecordC(201);
  // Format C is more lenient than A and B: a price that does not convert counts as 0, where the
  // other two drop the line. Field 6 still drops it, as the checks further down show.
  EXPECT_EQ(Fill(short_c, LineC("4", "abc"), '|'), WantC(false, 4, 0));
  EXPECT_EQ(Fill(short_c, LineC("4", "12,34"), '|'), WantC(false, 4, 0));
  EXPECT_EQ(Fill(short_c, LineC("4", "12.34", "abc"), '|'), WantC(false, 4, 1234, 0));
  EXPECT_EQ(Fill(long_c, LineC("abc", "-1.5", "8", "abc"), '|'),
            WantC(true, 0, static_cast<uint32_t>(-150), 8, 0));
  EXPECT_EQ(Fill(short_c, LineC("4", "12.34", "8", "23", "abc"), '|'), std::nullopt);
  EXPECT_EQ(Fill(long_c, LineC("4", "12.34", "8", "23", "abc"), '|'), std::nullopt);
  // Field 8 has no field-7 rule in format C.
  EXPECT_EQ(Fill(short_c, LineC("4", "12.34", "365"), '|'), WantC(false, 4, 1234, 365));
}

TEST(PluLoaderTest, LimitsPerFormat) {
  // With the number in front the line has 27 fields, more than format C reads. The 1.5 is the
  // price for A and B, and as field 4 of format C it does not cost the line.
  const std::string rest =
      "12345,AB,1.5,1,2,7,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22";
  struct Case {
    const RecordKind& kind;
    int lines;
    std::size_t want;
    std::size_t size;
  };
  // Each format stops at its own limit: 7000 lines fit format A, although format B ends at 6000.
  // The first four files run five lines past the limit.
  const Case cases[] = {
      {kPluRecordB, 6005, 6000, 58},
      {PluRecordC(150), 10005, 10000, 120},
      {PluRecordC(201), 10005, 10000, 124},
      {kPluRecordA, 65540, 65535, 56},  // the frame index ends at 65535
      {kPluRecordA, 7000, 7000, 56},
  };
  for (const Case& c : cases) {
    HostFile file(NumberedLines(c.lines, rest) + "bad line\n");
    RecordList list;
    LoadRecords(list, file.path(), c.kind, ',');
    // Has to stop the test on a mismatch, because the index of the last record below would wrap on
    // an empty list.
    ASSERT_EQ(list.size(), c.want) << c.lines;
    EXPECT_EQ(list.record_size(), c.size);
    const uint8_t* last = list.At(list.size() - 1);
    // Bytes 2 and 3 are the low half of the line number, 17 70 for 6000. The last record carrying
    // the limit shows that the first lines were kept and the surplus at the end was left out.
    EXPECT_EQ(static_cast<std::size_t>(last[2] << 8 | last[3]), c.want & 0xFFFF);
  }
}

TEST(PluLoaderTest, DroppedLinesMakeRoom) {
  // Blank lines, x as the number and 1.5 in field 5 drop their lines; the last line counts
  // although no line end follows it. The three good lines land in the list without gaps.
  HostFile file(std::string("\r\nx,1\r\n") + kWorkedLine + "\r\n\r\n" + WithField(1, "2") + "\n" +
                WithField(5, "1.5") + "\n" + WithField(1, "3"));
  RecordList list;
  LoadRecords(list, file.path(), kPluRecordA, ',');
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.At(0)[3], 1);
  EXPECT_EQ(list.At(1)[3], 2);
  EXPECT_EQ(list.At(2)[3], 3);
}

TEST(PluLoaderTest, BlankOrUnusableFileGivesNoRecord) {
  // Blank lines, lines that do not convert and an empty file all end the same way, with an empty
  // list.
  for (const std::string& bytes :
       {std::string("\r\n  \r\n\t\n"), std::string("a,b\nx\n"), std::string()}) {
    HostFile file(bytes);
    RecordList list;
    LoadRecords(list, file.path(), kPluRecordA, ',');
    EXPECT_TRUE(list.empty());
  }
}

// What a one-record frame of each format looks like.
TEST(BuildPluFrame, FrameLengthsPerFormat) {
  struct Case {
    const RecordKind* kind;
    std::string line;
    char separator;
    int32_t length;
  };
  // The text length is 2 × (8 header bytes + record + checksum) + 2, so 56 bytes give 2 × 65 + 2 =
  // 132.
  const Case cases[] = {
      {&kPluRecordA, kWorkedLine, ',', 132},
      {&kPluRecordB, kWorkedLine, ',', 136},
      {&PluRecordC(150), LineC(), '|', 260},
      {&PluRecordC(201), LineC(), '|', 268},
  };
  for (const Case& c : cases) {
    const std::optional<Bytes> record = Fill(*c.kind, c.line, c.separator);
    ASSERT_TRUE(record);
    RecordList list;
    // Appended twice because frame number 2 is built below with one record per frame, so a second
    // record must exist.
    list.Append(*record);
    list.Append(*record);
    std::vector<uint8_t> frame(link::kFrameBufferSize, 0);
    const DataFrame built = BuildDataFrame(list, {0, 1, link::CmdAllPlu}, 2, 1, frame);
    EXPECT_EQ(built.length, c.length);
    EXPECT_EQ(built.records, 1);
    link::ReplyBuffer buffer{};
    // CheckFrameSum and GetByte work on a ReplyBuffer, so the frame text is copied into one first.
    std::copy(frame.begin(), frame.begin() + built.length, buffer.begin());
    EXPECT_TRUE(link::CheckFrameSum(buffer, built.length));
    // Starts behind the opening character. GetByte moves the position on by itself; two characters
    // make one byte, and the two outer characters of the text are not data.
    int32_t pos = 1;
    Bytes logical;
    for (int i = 0; i < (c.length - 2) / 2; ++i) {
      uint8_t b = 0;
      link::GetByte(pos, b, buffer);
      logical.push_back(b);
    }
    EXPECT_EQ(Bytes(logical.begin(), logical.begin() + 8),
              (Bytes{0, 0, 1, 1, link::CmdAllPlu, 0, 2, 1}));
    // The last logical byte is the frame's checksum; between the header and it lies the record,
    // unchanged.
    EXPECT_EQ(Bytes(logical.begin() + 8, logical.end() - 1), *record);
  }
}

}  // namespace
}  // namespace nvx::records
