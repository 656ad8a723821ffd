// Host lines: bytes in code page 936, fields split by one separator byte, no
// quoting. These work on the bytes as they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/int_text.h"

namespace nvx::records {

// Removes every byte of 0x20 and below from both ends.
std::string Trim(const std::string& text);

// Field N (from 1) of the line, trimmed; "0" when empty; the last field for N past it.
std::string GetField(const std::string& line, int32_t n, uint8_t separator);

// Fields 1 to Count of the line in one pass, each as GetField gives it; the
// views point into the line, or at a static "0". For lines of many fields.
void GetFields(std::string_view line, uint8_t separator, std::size_t count,
               std::vector<std::string_view>& fields);
// The same into fields[0] to fields[count - 1].
void GetFields(std::string_view line, uint8_t separator, std::size_t count,
               std::string_view* fields);

std::string CopyBefore(const std::string& text, char ch);
std::string CopyAfter(const std::string& text, char ch);

// Pads with Fill to Width bytes, or cuts to Width; Side "L" or "R" (any case),
// any other Side gives Text unchanged.
std::string PadString(const std::string& text, int32_t width, char fill, const std::string& side);
std::string PadLeft(const std::string& text, int32_t width, char fill);

// The integer conversion of a field (see link/int_text.h).
inline std::optional<int32_t> FieldToInt(std::string_view text) { return link::ParseInt32(text); }

// The decimal conversion of a field, in extended precision, with the point as
// the decimal separator whatever the locale.
std::optional<long double> FieldToDecimal(std::string_view text);

}  // namespace nvx::records
