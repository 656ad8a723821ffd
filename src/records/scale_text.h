// The scale character code: every character of a text field travels as a
// 16-bit code, most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvx::records {

// Turns a code-page-936 text (up to its first zero byte) into the encoded bytes
// that FillTextSlots reads; the result never holds a zero byte.
std::string EncodeScaleText(const std::string& text);

// Writes K text slots (2K bytes) at `slots` from the encoded bytes.
void FillTextSlots(const std::string& encoded, uint8_t* slots, int32_t k);

// FillTextSlots(EncodeScaleText(text), slots, k) without building the encoded text.
void PutScaleText(std::string_view text, uint8_t* slots, int32_t k);

}  // namespace nvx::records
