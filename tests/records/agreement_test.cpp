// The quick ways through the loaders (lines cut from pieces of a file, plain
// prices without the decimal conversion, plain digits, the one-pass field
// split, text slots without the encoded text) checked over many inputs against
// the plain rules, written here on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "records/plu.h"
#include "records/record_list.h"
#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {
namespace {

// A file's lines the long way: the bytes up to the first 0x1A, cut at every
// LF, without their CRs; bytes after the last LF are one line more.
std::vector<std::string> LinesByTheRule(std::string text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (text[i] != '\r') {
      line.push_back(text[i]);
    }
  }
  if (!text.empty() && text.back() != '\n') lines.push_back(line);
  return lines;
}

TEST(LineAgreement, RandomBytesInRandomPieces) {
  std::mt19937 random(3);
  const std::string alphabet = std::string("a1 \r\n\r\n\x1A", 8) + std::string(1, '\0');
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    const std::size_t largest = 1 + random() % 12;
    std::string_view rest = text;
    int asked_after_end = 0;
    LineSplitter lines([&] {
      if (rest.empty()) ++asked_after_end;
      const std::string_view piece = rest.substr(0, 1 + random() % largest);
      rest.remove_prefix(piece.size());
      return piece;
    });
    std::vector<std::string> got;
    std::string line;
    while (lines.Next(line)) got.push_back(line);
    ASSERT_EQ(got, LinesByTheRule(text)) << testing::PrintToString(text);
    ASSERT_FALSE(lines.Next(line));  // and stays ended
    // Nothing is asked for after a 0x1A, nor after the end more than once.
    if (text.find('\x1A') != std::string::npos) {
      ASSERT_EQ(asked_after_end, 0) << testing::PrintToString(text);
    } else {
      ASSERT_EQ(asked_after_end, 1) << testing::PrintToString(text);
    }
  }
}

// A price the long way: the decimal in extended precision, times 100, nudged
// by 0.01 away from zero, truncated, its low 32 bits.
int32_t HundredthsByTheRule(const std::string& text) {
  const long double x = std::strtold(text.c_str(), nullptr);
  long double v = x * 100.0L;
  v = v < 0 ? v - 0.01L : v + 0.01L;
  const long double low = std::fmod(std::trunc(v), 4294967296.0L);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(low)));
}

TEST(PriceAgreement, EveryHundredthUpToAThousand) {
  for (int n = 0; n <= 100000; ++n) {
    const std::string whole = std::to_string(n / 100);
    const std::string cents = std::to_string(n % 100 + 100).substr(1);
    for (const std::string& text :
         {whole + "." + cents, "-" + whole + "." + cents, whole + "." + cents.substr(0, 1)}) {
      ASSERT_EQ(PluHundredths(text), HundredthsByTheRule(text)) << text;
    }
  }
}

TEST(PriceAgreement, SignsPointsDigitsAndTheEdges) {
  const std::vector<std::string> wholes = {"",
                                           "0",
                                           "00",
                                           "7",
                                           "007",
                                           "99",
                                           "4294967",
                                           "21474836",
                                           "42949672",
                                           "999999999",
                                           "9999999999",
                                           "99999999999",
                                           "999999999999",
                                           "1234567890123"};
  const std::vector<std::string> tails = {"",    ".",   ".0",  ".5",   ".05",  ".29",
                                          ".99", ".47", ".48", ".995", ".289", ".001"};
  for (const std::string sign : {"", "+", "-"}) {
    for (const std::string& whole : wholes) {
      for (const std::string& tail : tails) {
        const std::string text = sign + whole + tail;
        if (whole.empty() && tail.size() < 2) {
          EXPECT_EQ(PluHundredths(text), std::nullopt) << text;  // no digit at all
          continue;
        }
        EXPECT_EQ(PluHundredths(text), HundredthsByTheRule(text)) << text;
      }
    }
  }
  for (const char* text : {"1.2.3", "1..2", "--1", "+-1", "1-", "1.2 ", " 1", "1,5", "0x10"}) {
    EXPECT_EQ(PluHundredths(text), std::nullopt) << text;
  }
}

// An integer the long way, for texts of signs, spaces and decimal digits.
std::optional<int32_t> IntByTheRule(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > (1LL << 31)) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

TEST(IntAgreement, DigitRunsOfEveryLength) {
  std::mt19937 random(7);
  const std::string digits = "0123456789";
  for (int length = 1; length <= 12; ++length) {
    for (int round = 0; round < 400; ++round) {
      std::string text;
      for (int i = 0; i < length; ++i) text.push_back(digits[random() % 10]);
      const std::string texts[] = {text,          "-" + text,     "+" + text,   " " + text,
                                   text + "x",    "2147483647",   "2147483648", "-2147483648",
                                   "-2147483649", "0000000000042"};
      for (const std::string& t : texts) {
        ASSERT_EQ(FieldToInt(t), IntByTheRule(t)) << "\"" << t << "\"";
      }
    }
  }
}

// Field N the long way: the trimmed line cut at each separator, each piece and
// the rest trimmed again, "0" for an empty field.
std::string FieldByTheRule(const std::string& line, int32_t n, char separator) {
  auto trim = [](const std::string& t) {
    std::size_t a = 0;
    std::size_t b = t.size();
    while (a < b && static_cast<uint8_t>(t[a]) <= 0x20) ++a;
    while (b > a && static_cast<uint8_t>(t[b - 1]) <= 0x20) --b;
    return t.substr(a, b - a);
  };
  std::string rest = trim(line);
  std::string field;
  for (int32_t i = 0; i < n; ++i) {
    const std::size_t at = rest.find(separator);
    if (at == std::string::npos) {
      field = rest;
      break;
    }
    field = trim(rest.substr(0, at));
    rest = trim(rest.substr(at + 1));
  }
  return field.empty() ? "0" : field;
}

TEST(FieldAgreement, RandomLinesWithEverySeparator) {
  std::mt19937 random(11);
  const std::string alphabet = std::string("ab1 \t,;|\x01\x7F\xB0\xA1", 12) + std::string(1, '\0');
  std::vector<std::string_view> fields;
  for (const char separator : {',', ' ', '\t', ';', '\0', '\xB0'}) {
    for (int round = 0; round < 1500; ++round) {
      std::string line;
      const int length = static_cast<int>(random() % 24);
      for (int i = 0; i < length; ++i) {
        line.push_back(random() % 3 == 0 ? separator : alphabet[random() % alphabet.size()]);
      }
      const auto sep = static_cast<uint8_t>(separator);
      GetFields(line, sep, 9, fields);
      ASSERT_EQ(fields.size(), 9u);
      for (int32_t n = 0; n <= 10; ++n) {
        const std::string want = FieldByTheRule(line, n, separator);
        ASSERT_EQ(GetField(line, n, sep), want) << testing::PrintToString(line) << " field " << n;
        if (n >= 1 && n <= 9) {
          ASSERT_EQ(fields[static_cast<std::size_t>(n - 1)], want)
              << testing::PrintToString(line) << " field " << n;
        }
      }
    }
  }
}

TEST(TextSlotAgreement, RandomTextsAndSlotCounts) {
  std::mt19937 random(5);
  // Symbols' lead and trail bytes, codeless lead bytes, GB2312 bytes, a space,
  // plain letters, a zero byte.
  const std::vector<uint8_t> alphabet = {0xA9, 0xBF, 0xA1, 0xE3, 0xC0, 0xE6, 0x7F, 0x80, 0x9F,
                                         0xA0, 0xB0, 0xFF, 0x20, 'A',  'z',  '0',  0x01, 0x00};
  for (const int32_t k : {0, 1, 2, 5, 12, 16, 128, 129, 200}) {
    for (int round = 0; round < 500; ++round) {
      std::string text;
      const int length = static_cast<int>(random() % 48);
      for (int i = 0; i < length; ++i) {
        text.push_back(static_cast<char>(alphabet[random() % alphabet.size()]));
      }
      const std::size_t bytes = 2 * static_cast<std::size_t>(k);
      std::vector<uint8_t> two_steps(bytes + 4, 0xEE);
      std::vector<uint8_t> one_step(bytes + 4, 0xEE);
      FillTextSlots(EncodeScaleText(text), two_steps.data(), k);
      PutScaleText(text, one_step.data(), k);
      ASSERT_EQ(one_step, two_steps) << testing::PrintToString(text) << " slots " << k;
    }
  }
}

}  // namespace
}  // namespace nvx::records
