// The four fixed-size tables: shortcut keys, character strings, advertisements
// and units of measure. The host's accepted lines fill the first entries in
// file order and zero records the rest, so every download rewrites the whole
// table; an entry's place is its line's place, no field of the line chooses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/record_list.h"

namespace nvx::records {

// Shortcut keys: 176 on a scale of kind "x", 196 on any other. Byte 1: 1 for a
// key from the file, 0 for an empty key; bytes 2 to 5: field 2's number.
constexpr std::size_t kShortcutKeyEntrySize = 5;
constexpr std::size_t kShortcutKeys176 = 176;
constexpr std::size_t kShortcutKeys196 = 196;
extern const RecordKind kShortcutKeyEntry176;
extern const RecordKind kShortcutKeyEntry196;

// Character strings: ten, of 20 characters on a scale of kind "d", 12 on any
// other. The whole line is the text, separators and blanks included; a record
// holds only the slots that travel, 40 or 24 bytes.
constexpr std::size_t kCharStrings = 10;
constexpr int32_t kCharStringSlots20 = 20;
constexpr int32_t kCharStringSlots12 = 12;
extern const RecordKind kCharStringRecord20;
extern const RecordKind kCharStringRecord12;

// Advertisements: eight, a text of 32 characters, then a 16-bit and an 8-bit
// number that go to the scale as the host wrote them, cut to width.
constexpr std::size_t kAdvertisementRecordSize = 67;
constexpr int32_t kAdvertisementSlots = 32;
constexpr std::size_t kAdvertisements = 8;
extern const RecordKind kAdvertisementRecord;

// Units of measure: fifty, a text of 3 characters each.
constexpr int32_t kMeasureUnitSlots = 3;
constexpr std::size_t kMeasureUnits = 50;
extern const RecordKind kMeasureUnitRecord;

}  // namespace nvx::records
