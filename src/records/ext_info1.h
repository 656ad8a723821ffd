// Extended information 1: a 16-bit number and four texts that take on the wire
// only the slots their characters need, parted by the marker 0x27 0x0F and
// followed by zeros up to 512 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

constexpr std::size_t kExtInfo1RecordSize = 512;
constexpr std::size_t kExtInfo1Limit = 3000;
constexpr int kExtInfo1Texts = 4;
// A text has 127 slots, and the four share the 504 bytes that the number and
// the markers leave of the record.
constexpr int32_t kExtInfo1TextChars = 127;
constexpr int32_t kExtInfo1TotalChars = 252;
constexpr uint8_t kExtInfo1MarkerHigh = 0x27;  // 9999
constexpr uint8_t kExtInfo1MarkerLow = 0x0F;

// Texts beyond the record's room are cut at a character boundary: each to 127
// characters, all four to 252, allotted from text 1 on; but no text is cut to
// nothing: the one character that a later text needs is taken from text 1
// first, then text 2, then text 3, none of them below one character.
extern const RecordKind kExtInfo1Record;

// The characters of the trimmed text as the scale code sees them: a byte below
// 0x7F is one, a byte of 0x7F or above takes the next byte with it.
int32_t CountChars(const std::string& text);

}  // namespace nvx::records
