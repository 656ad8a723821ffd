/*
 * Defines the record kinds of the fixed-size tables: shortcut keys, character strings,
 * advertisements and measure units. Each pairs a fill function with a record size and uses one
 * count as both limit and table size, so a loaded table has exactly that many records, padded with
 * zeros.
 */
#include "records/tables.h"

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

// Only field 2 is read: the line's place, not its field 1, chooses the key.
bool FillShortcutKey(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  // Without a number the line is dropped and the key stays free for the next accepted line.
  const auto number = FieldToInt(GetField(line, 2, separator));
  if (!number) return false;
  record[0] = 1;
  Put32(record, 1, static_cast<uint32_t>(*number));
  return true;
}

// The line as read, neither split nor trimmed.
template <int32_t Slots>
bool FillCharString(const std::string& line, uint8_t, std::vector<uint8_t>& record) {
  // Longer text is cut at the last slot, and unused slots become zero. "A" encodes as 01 21,
  // giving code 1 × 100 + 33 = 133, stored as 00 85.
  FillTextSlots(EncodeScaleText(line), record.data(), Slots);
  return true;
}

// The text is written before the numbers are checked; a false return leaves a half-filled record,
// which the loader discards.
bool FillAdvertisement(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  FillTextSlots(EncodeScaleText(GetField(line, 1, separator)), record.data(), kAdvertisementSlots);
  const auto first = FieldToInt(GetField(line, 2, separator));
  if (!first) return false;
  Put16(record, 2 * kAdvertisementSlots, static_cast<uint32_t>(*first));
  const auto second = FieldToInt(GetField(line, 3, separator));
  if (!second) return false;
  // Only the low 8 bits are kept: 300 is stored as 44.
  record[2 * kAdvertisementSlots + 2] = static_cast<uint8_t>(*second);
  return true;
}

// Field 1 is the text; the line's other fields are not read.
bool FillMeasureUnit(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  FillTextSlots(EncodeScaleText(GetField(line, 1, separator)), record.data(), kMeasureUnitSlots);
  return true;
}

}  // namespace

const RecordKind kShortcutKeyEntry176{kShortcutKeyEntrySize, FillShortcutKey, kShortcutKeys176,
                                      kShortcutKeys176};
const RecordKind kShortcutKeyEntry196{kShortcutKeyEntrySize, FillShortcutKey, kShortcutKeys196,
                                      kShortcutKeys196};

const RecordKind kCharStringRecord20{2 * kCharStringSlots20, FillCharString<kCharStringSlots20>,
                                     kCharStrings, kCharStrings};
const RecordKind kCharStringRecord12{2 * kCharStringSlots12, FillCharString<kCharStringSlots12>,
                                     kCharStrings, kCharStrings};

const RecordKind kAdvertisementRecord{kAdvertisementRecordSize, FillAdvertisement, kAdvertisements,
                                      kAdvertisements};

const RecordKind kMeasureUnitRecord{2 * kMeasureUnitSlots, FillMeasureUnit, kMeasureUnits,
                                    kMeasureUnits};

}  // namespace nvx::records
