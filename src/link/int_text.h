#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nvx::link {

// A text read as a signed 32-bit integer: optional leading spaces, an optional
// sign, then decimal digits, or hexadecimal digits after $, x, X, 0x or 0X, with
// nothing after them. Empty when the text does not convert or leaves the range.
std::optional<int32_t> ParseInt32(const std::string& text);

}  // namespace nvx::link
