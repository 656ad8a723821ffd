// PLU records in their three formats: A for a call that does not ask the
// scale, B for a scale of a kind other than "d", C for a "d" scale, whose
// version decides whether a record carries fields 4 and 23.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_list.h"

namespace nvx::records {

constexpr std::size_t kPluSizeA = 56;
constexpr std::size_t kPluSizeB = 58;
constexpr std::size_t kPluSizeC = 120;
constexpr std::size_t kPluSizeCLong = 124;  // ScaleVersion above 200

// The frame index is 16-bit: format A stops there, having no limit of its own.
constexpr std::size_t kPluLimitA = 65535;
constexpr std::size_t kPluLimitB = 6000;
constexpr std::size_t kPluLimitC = 10000;

// Format C records carry fields 4 and 23 from this version on.
constexpr int32_t kPluLongVersion = 201;

// The record kinds; format C by the scale version that decides its size.
extern const RecordKind kPluRecordA;
extern const RecordKind kPluRecordB;
const RecordKind& PluRecordC(int32_t scale_version);

// A price in hundredths: x × 100 nudged by 0.01 away from zero, truncated;
// empty when the field is not a decimal number.
std::optional<int32_t> PluHundredths(std::string_view field);

// Field 7 of formats A and B: N <= 99 gives N × 100, a larger N gives
// round(N / 30) × 100 + 1 with halves up; a field that is not a number counts
// as 0. Empty when the value leaves the 32-bit range.
std::optional<int32_t> PluField7(std::string_view field);

// The complement of the 8-bit sum of the bytes.
uint8_t PluRecordChecksum(const uint8_t* bytes, std::size_t count);

}  // namespace nvx::records
