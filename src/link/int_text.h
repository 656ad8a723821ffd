#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nvx::link {

// ReadInt32 for any text; ReadInt32 itself reads plain digits on the spot.
bool ReadInt32Slow(std::string_view text, int32_t& result);

// A text read as a signed 32-bit integer: optional leading spaces, an optional
// sign, then decimal digits, or hexadecimal digits after $, x, X, 0x or 0X, with
// nothing after them. False (`result` untouched) when the text does not convert
// or leaves the range.
inline bool ReadInt32(std::string_view text, int32_t& result) {
  // The common field, one to nine plain digits, cannot leave the range and
  // needs none of the prefix tests.
  if (text.empty() || text.size() > 9) return ReadInt32Slow(text, result);
  int32_t value = 0;
  for (const char c : text) {
    const auto d = static_cast<unsigned>(c - '0');
    if (d > 9) return ReadInt32Slow(text, result);
    value = value * 10 + static_cast<int32_t>(d);
  }
  result = value;
  return true;
}

// The same as an optional: empty when the text does not convert. Inline, so
// that the optional stays in registers; returned from a call, g++ writes it to
// memory piecewise and reads it back whole, a stall on every field.
inline std::optional<int32_t> ParseInt32(std::string_view text) {
  int32_t result = 0;
  if (!ReadInt32(text, result)) return std::nullopt;
  return result;
}

}  // namespace nvx::link
