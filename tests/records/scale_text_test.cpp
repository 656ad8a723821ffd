#include "records/scale_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nvx::records {
namespace {

// The codes of K slots filled from the text.
std::vector<int> Codes(const std::string& text, int32_t k = 12) {
  std::vector<uint8_t> slots(2 * static_cast<std::size_t>(k), 0xEE);
  FillTextSlots(EncodeScaleText(text), slots.data(), k);
  std::vector<int> codes;
  for (std::size_t i = 0; i < slots.size(); i += 2) codes.push_back(slots[i] << 8 | slots[i + 1]);
  return codes;
}

// The given codes followed by zeros up to K.
std::vector<int> Padded(std::vector<int> codes, std::size_t k = 12) {
  codes.resize(k, 0);
  return codes;
}

TEST(ScaleText, CodesOfTexts) {
  struct Case {
    std::string text;
    std::vector<int> codes;  // then zeros
  };
  const Case cases[] = {
      {"AB 1", {133, 134, 100, 117}},
      {"\xB0\xA1", {1601}},                           // 啊
      {"25\xA1\xE6", {118, 121, 197}},                // 25℃
      {"\xA1\xE3\xA1\xC0\xA9\xBF", {195, 196, 199}},  // ° ± ┛
      {"", {}},
      {"0", {116}},
      {"!~", {101, 194}},
      {"\x80"
       "A",
       {110}},  // the A goes with the 0x80
      {"\x7F"
       "AB",
       {110, 134}},
      {"\x9F\xB0\xA1", {110, 100}},  // B0 goes with 9F; the lone A1 gives 1 x 100
      {"\xA1\xA1", {101}},           // the ideographic space lands on "!"
      {"\xB0\xA1\x80", {1601, 110}},
      {"\x80", {110}},  // a lone lead byte at the end
      {"\t", {173}},    // a control character c gives 164 + c
      {std::string("\x01", 1), {165}},
      {std::string("A\0B", 3), {133}},     // a zero byte ends the text
      {"\xD6\xD0\xCE\xC4", {5448, 4636}},  // 中文: zone-position numbers
  };
  for (const Case& c : cases) EXPECT_EQ(Codes(c.text), Padded(c.codes)) << c.text;
}

TEST(ScaleText, LongTextsAreCutOnlyBySlots) {
  EXPECT_EQ(Codes("ABCDEFGHIJKLM"),
            (std::vector<int>{133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144}));
  std::string text150;
  for (int i = 0; i < 150; ++i) text150.push_back(static_cast<char>('A' + i % 26));
  const std::string encoded = EncodeScaleText(text150);
  EXPECT_EQ(encoded.size(), 300u);
  EXPECT_EQ(Codes(text150), Codes(text150.substr(0, 12)));
  EXPECT_EQ(Codes(text150, 150).back(), 100 + ('A' + 149 % 26) - 32);
}

TEST(ScaleText, SpacesInsideAndAtTheEnd) {
  // The space's stand-in pair must not end the text early, wherever it stands.
  EXPECT_EQ(Codes(" A "), Padded({100, 133, 100}));
  EXPECT_EQ(Codes("            "), std::vector<int>(12, 100));
  // A space after a GB2312 character is still one slot of its own.
  EXPECT_EQ(Codes("\xB0\xA1 \xB0\xA2"), Padded({1601, 100, 1602}));
}

TEST(ScaleText, EncodingNeverHoldsAZeroByte) {
  for (int b = 1; b < 256; ++b) {
    for (int next : {0, 0x20, 0xA1, 0xFF}) {
      std::string text(1, static_cast<char>(b));
      if (next != 0) text.push_back(static_cast<char>(next));
      EXPECT_EQ(EncodeScaleText(text).find('\0'), std::string::npos) << b << " " << next;
    }
  }
}

TEST(ScaleText, NoSlotsWritesNothing) {
  std::vector<uint8_t> slots(4, 0xEE);
  FillTextSlots(EncodeScaleText("AB"), slots.data(), 0);
  EXPECT_EQ(slots, std::vector<uint8_t>(4, 0xEE));
}

}  // namespace
}  // namespace nvx::records
