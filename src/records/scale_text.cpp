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

// Encodes the text up to its first zero byte, or until `cap` bytes are out (the
// last step may write one more): `put` takes each encoded byte.
template <typename Put>
void Encode(std::string_view text, std::size_t cap, Put&& put) {
  const std::size_t end = text.find('\0');
  const std::size_t n = end == std::string_view::npos ? text.size() : end;
  std::size_t out = 0;
  auto pair = [&](uint8_t a, uint8_t b) {
    put(a);
    put(b);
    out += 2;
  };
  for (std::size_t i = 0; i < n && out < cap; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x7F) {
      if (b == 0x20) {
        pair(kSpaceHigh, kSpaceLow);
      } else {
        pair(0x01, static_cast<uint8_t>(b - 0x20));
      }
      continue;
    }
    const uint8_t next = i + 1 < n ? static_cast<uint8_t>(text[i + 1]) : 0;
    bool symbol = false;
    for (const Symbol& s : kSymbols) {
      if (b == s.lead && next == s.trail) {
        pair(s.high, s.low);
        symbol = true;
      }
    }
    if (symbol) {
      ++i;
    } else if (b >= 0xA0) {
      put(b);  // a GB2312 character goes over as its two bytes, one per step
      ++out;
    } else {
      // Lead bytes 0x7F to 0x9F have no code: "*", and the byte after goes with it.
      pair(0x01, 0x0A);
      ++i;
    }
  }
}

// One slot from its two encoded bytes (0 past the end of the encoded text).
void PutSlot(uint8_t e0, uint8_t e1, uint8_t* slot) {
  uint8_t h = e0 < 0x7F ? e0 : static_cast<uint8_t>(e0 - 0xA0);
  uint8_t l = e1 < 0x7F ? e1 : static_cast<uint8_t>(e1 - 0xA0);
  if (h == kSpaceHigh && l == kSpaceLow) {
    h = 0x01;
    l = 0x00;
  }
  const auto code = static_cast<uint16_t>(h * 100 + l);
  slot[0] = static_cast<uint8_t>(code >> 8);
  slot[1] = static_cast<uint8_t>(code & 0xFF);
}

void FillSlots(const uint8_t* encoded, std::size_t size, uint8_t* slots, int32_t k) {
  const std::size_t bytes = 2 * static_cast<std::size_t>(k > 0 ? k : 0);
  std::size_t j = 0;
  for (; j + 1 < size && j < bytes; j += 2) PutSlot(encoded[j], encoded[j + 1], slots + j);
  for (; j < bytes; j += 2) {
    PutSlot(j < size ? encoded[j] : 0, j + 1 < size ? encoded[j + 1] : 0, slots + j);
  }
}

}  // namespace

std::string EncodeScaleText(const std::string& text) {
  std::string out;
  out.reserve(2 * text.size());
  Encode(text, std::string::npos, [&out](uint8_t b) { out.push_back(static_cast<char>(b)); });
  return out;
}

void FillTextSlots(const std::string& encoded, uint8_t* slots, int32_t k) {
  FillSlots(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size(), slots, k);
}

void PutScaleText(std::string_view text, uint8_t* slots, int32_t k) {
  // The slots read no more than 2K encoded bytes: those are all that is encoded.
  constexpr std::size_t kOnStack = 256;
  const std::size_t bytes = 2 * static_cast<std::size_t>(k > 0 ? k : 0);
  if (bytes > kOnStack) {
    FillTextSlots(EncodeScaleText(std::string(text)), slots, k);
    return;
  }
  uint8_t encoded[kOnStack + 1];
  std::size_t size = 0;
  Encode(text, bytes, [&](uint8_t b) { encoded[size++] = b; });
  FillSlots(encoded, size, slots, k);
}

}  // namespace nvx::records
