/*
 * Checks, table by table, how lines are cut into fields and how fields become trimmed, padded or
 * numeric values. A row pairs an input with its expected result, and the message streamed into the
 * row loops names the input that failed. An empty field reads as "0", while the number conversions
 * report unusable text as nullopt. The one-pass splitter is compared with the single-field one, so
 * the table of the latter covers both. The locale test changes process-wide state and has to
 * restore it.
 */
#include "records/text_fields.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace nvx::records {
namespace {

struct FieldCase {
  const char* line;
  int32_t n;
  char separator;
  const char* want;
};

// Fields count from 1. A number below 1 gives "0", and one past the end gives the last field.
// Trimming can swallow separators that are themselves blank: after the first tab of "a\t\tb" the
// rest trims to "b", while "a,,c" keeps its empty second field as "0".
TEST(GetField, CutsTrimsAndFallsBack) {
  const FieldCase cases[] = {
      {"a,b,c", 1, ',', "a"},
      {"a,b,c", 2, ',', "b"},
      {"a,b,c", 3, ',', "c"},
      {"a,b,c", 4, ',', "c"},  // past the last field: the last field
      {"a,b,c", 100, ',', "c"},
      {"a,,c", 2, ',', "0"},
      {"a,,c", 3, ',', "c"},
      {"a,,c,d", 2, ',', "0"},
      {",b", 1, ',', "0"},
      {",b", 2, ',', "b"},
      {"a,b,", 3, ',', "0"},
      {"a,b,", 4, ',', "0"},
      {" a , b ", 1, ',', "a"},
      {" a , b ", 2, ',', "b"},
      {"a,b", 0, ',', "0"},
      {"a,b", -1, ',', "0"},
      {"a,b", INT32_MIN, ',', "0"},
      {"a\t\tb", 2, '\t', "b"},  // the empty field between the tabs is trimmed away
      {"a\t\tb", 3, '\t', "b"},
      {"", 1, ',', "0"},
      {"abc", 1, ',', "abc"},
      {"abc", 2, ',', "abc"},
      {"a;b,c", 2, ';', "b,c"},
      // Every separator byte splits, also a second byte of a double-byte character.
      {"\xB0\x7C"
       "b",
       2, '|', "b"},
      {"\xB0\xA1,\xB0\xA2", 2, ',', "\xB0\xA2"},  // bytes of 0x80 and up are never trimmed
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(GetField(c.line, c.n, static_cast<uint8_t>(c.separator)), c.want)
        << "line \"" << c.line << "\" field " << c.n;
  }
}

// The one-pass split gives, field for field, what GetField gives.
TEST(GetFields, AgreesWithGetField) {
  const struct {
    const char* line;
    char separator;
  } lines[] = {
      {"a,b,c", ','},    {"a,,c,d", ','},     {",b", ','},
      {"a,b,", ','},     {" a , b ", ','},    {"a\t\tb\t", '\t'},
      {"", ','},         {"  ", ','},         {",,,", ','},
      {"abc", ','},      {"a b  c", ' '},     {" , , x , ", ','},
      {"1;2,3;;4", ';'}, {"\xB0\x7C|b", '|'}, {"a,\x01,\x7F", ','},
  };
  // The vector is reused from line to line, so each call has to replace what the last one left.
  // The views own no characters; the lines they are cut from are literals and outlive them.
  std::vector<std::string_view> fields;
  for (const auto& l : lines) {
    GetFields(l.line, static_cast<uint8_t>(l.separator), 8, fields);
    // An assertion, because the loop below indexes all eight entries.
    ASSERT_EQ(fields.size(), 8u);
    for (int32_t n = 1; n <= 8; ++n) {
      EXPECT_EQ(fields[static_cast<std::size_t>(n - 1)],
                GetField(l.line, n, static_cast<uint8_t>(l.separator)))
          << "line \"" << l.line << "\" field " << n;
    }
  }
  // Asking for no fields must empty a vector that still holds eight from the last line.
  GetFields("a,b", ',', 0, fields);
  EXPECT_TRUE(fields.empty());
}

// Bytes from 0x80 up must compare as unsigned: as signed chars they would be negative and fall
// below the space.
TEST(Trim, RemovesControlBytesAndSpacesOnly) {
  EXPECT_EQ(Trim("\x01\t\r\n a b \x1F\x20"), "a b");
  EXPECT_EQ(Trim("\xA1\xA1x\xA1\xA1"), "\xA1\xA1x\xA1\xA1");
  EXPECT_EQ(Trim(" \t "), "");
}

// Only the first separator splits. ":ab" and "ab" give the same two results, so a caller cannot
// tell a leading separator from a missing one.
TEST(CopyBeforeAfter, SplitAtTheFirstByte) {
  struct Case {
    const char* text;
    char ch;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"ab:cd:ef", ':', "ab", "cd:ef"},
      {":ab", ':', "", "ab"},
      {"ab", ':', "", "ab"},  // absent: nothing before, everything after
      {"ab:", ':', "ab", ""},
      {"", ':', "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyBefore(c.text, c.ch), c.before) << c.text;
    EXPECT_EQ(CopyAfter(c.text, c.ch), c.after) << c.text;
  }
}

// The side is exactly one letter, L or R in either case; with another side the text comes back
// unchanged. Too long a text keeps its first bytes even when padding on the left, so 14 digits cut
// to 12 lose the last two.
TEST(PadString, PadsCutsOrLeavesAlone) {
  struct Case {
    const char* text;
    int32_t width;
    char fill;
    const char* side;
    const char* want;
  };
  const Case cases[] = {
      {"123", 12, '0', "L", "000000000123"},
      {"12345678901234", 12, '0', "L", "123456789012"},
      {"ab", 5, '*', "r", "ab***"},
      {"ab", 5, '*', "R", "ab***"},
      {"ab", 5, '*', "l", "***ab"},
      {"ab", 5, '*', "X", "ab"},
      {"abcdef", 3, '*', "X", "abcdef"},  // an unknown side does not cut either
      {"ab", 5, '*', "RR", "ab"},
      {"ab", 5, '*', "", "ab"},
      {"abc", 3, '*', "R", "abc"},
      {"abc", 0, '*', "L", ""},
      {"", 3, ' ', "R", "   "},
      {"\xB0\xA1", 3, '0', "L", "0\xB0\xA1"},  // widths count bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadString(c.text, c.width, c.fill, c.side), c.want)
        << c.text << " " << c.width << " " << c.side;
  }
  EXPECT_EQ(PadLeft("123", 12, '0'), "000000000123");
  EXPECT_EQ(PadLeft("12345678901234", 12, '0'), "123456789012");
}

// The whole text must be used up: leading spaces pass, trailing ones do not. The range is judged
// with the sign applied, so "-$80000000" fits as INT32_MIN while "$80000000" does not.
TEST(FieldToInt, ReadsDecimalAndHexWithSigns) {
  struct Case {
    const char* text;
    std::optional<int32_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"123", 123},
      {"+7", 7},
      {"-123", -123},
      {"  42", 42},
      {"007", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"-0x10", -16},
      {"+x10", 16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"-$80000000", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"$1G", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"x", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"--1", std::nullopt},
      {"- 1", std::nullopt},
      {"abc", std::nullopt},
      {"\xB0\xA1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldToInt(c.text), c.want) << "\"" << c.text << "\"";
}

// Values are compared exactly, so parsing must keep full long double precision. Hex, "inf" and
// "nan" are forms that strtold would take and that must fail here.
TEST(FieldToDecimal, ReadsThePointedDecimal) {
  struct Case {
    const char* text;
    std::optional<long double> want;
  };
  const Case cases[] = {
      {"12.34", 12.34L},
      {"-1.5", -1.5L},
      {"+2", 2.0L},
      {"5", 5.0L},
      {"5.", 5.0L},
      {".5", 0.5L},
      {"1e2", 100.0L},
      {"1.5E-1", 0.15L},
      {"2e+3", 2000.0L},
      {"12,34", std::nullopt},  // the separator is the point
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e99999", std::nullopt},  // beyond extended range
      {"12.3x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldToDecimal(c.text), c.want) << "\"" << c.text << "\"";
}

// The point stays the separator whatever numeric locale the host process runs in.
TEST(FieldToDecimal, IgnoresTheProcessLocale) {
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char* used = nullptr;
  for (const char* name : comma_locales) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      used = name;
      break;
    }
  }
  if (used == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Both texts are converted before the locale is restored, and checked after it, so a failed
  // check cannot leave the locale changed for later tests.
  const std::optional<long double> point = FieldToDecimal("12.34");
  const std::optional<long double> comma = FieldToDecimal("12,34");
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(point, 12.34L) << used;
  EXPECT_EQ(comma, std::nullopt) << used;
}

}  // namespace
}  // namespace nvx::records
