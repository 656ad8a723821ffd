#include "records/scale_text.h"

namespace nvx::records {

namespace {

// The space travels as this pair between the two steps: its true pair, 01 00,
// would hold a zero byte, which ends the encoded text.
constexpr uint8_t kSpaceHigh = 0x57;
constexpr uint8_t kSpaceLow = 0x5F;

struct Symbol {
  uint8_t lead, trail, high, low;
};
constexpr Symbol kSymbols[] = {
    {0xA9, 0xBF, 0x01, 0x63},  // ┛
    {0xA1, 0xE3, 0x01, 0x5F},  // °
    {0xA1, 0xC0, 0x01, 0x60},  // ±
    {0xA1, 0xE6, 0x01, 0x61},  // ℃
};

}  // namespace

std::string EncodeScaleText(const std::string& text) {
  const std::size_t end = text.find('\0');
  const std::size_t n = end == std::string::npos ? text.size() : end;
  std::string out;
  out.reserve(2 * n);
  auto put = [&out](uint8_t b) { out.push_back(static_cast<char>(b)); };
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x7F) {
      if (b == 0x20) {
        put(kSpaceHigh);
        put(kSpaceLow);
      } else {
        put(0x01);
        put(static_cast<uint8_t>(b - 0x20));
      }
      continue;
    }
    const uint8_t next = i + 1 < n ? static_cast<uint8_t>(text[i + 1]) : 0;
    bool symbol = false;
    for (const Symbol& s : kSymbols) {
      if (b == s.lead && next == s.trail) {
        put(s.high);
        put(s.low);
        symbol = true;
      }
    }
    if (symbol) {
      ++i;
    } else if (b >= 0xA0) {
      put(b);  // a GB2312 character goes over as its two bytes, one per step
    } else {
      put(0x01);  // lead bytes 0x7F to 0x9F have no code: "*", and the byte after goes with it
      put(0x0A);
      ++i;
    }
  }
  return out;
}

void FillTextSlots(const std::string& encoded, uint8_t* slots, int32_t k) {
  const std::size_t bytes = 2 * static_cast<std::size_t>(k > 0 ? k : 0);
  for (std::size_t j = 0; j < bytes; ++j) {
    if (j >= encoded.size()) {
      slots[j] = 0;
      continue;
    }
    const auto e = static_cast<uint8_t>(encoded[j]);
    slots[j] = e < 0x7F ? e : static_cast<uint8_t>(e - 0xA0);
  }
  for (std::size_t j = 0; j < bytes; j += 2) {
    uint8_t h = slots[j];
    uint8_t l = slots[j + 1];
    if (h == kSpaceHigh && l == kSpaceLow) {
      h = 0x01;
      l = 0x00;
    }
    const auto code = static_cast<uint16_t>(h * 100 + l);
    slots[j] = static_cast<uint8_t>(code >> 8);
    slots[j + 1] = static_cast<uint8_t>(code & 0xFF);
  }
}

}  // namespace nvx::records
