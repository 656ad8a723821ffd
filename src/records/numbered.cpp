/*
 * Defines the record kinds made of a number, a text and, for operators, two more numbers. Each
 * kind joins a record size and a limit to a fill function, which writes the fields at fixed
 * offsets and returns false when field 1 does not convert.
 */
#include "records/numbered.h"

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

// Groups, departments, operators and long texts begin alike: field 1 as a
// 16-bit number, then field 2 as a text of `Slots` characters.
template <int32_t Slots>
bool FillNumberAndText(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  if (!number) return false;
  Put16(record, 0, static_cast<uint32_t>(*number));
  // The text follows the 2-byte number at two bytes per slot: 12 slots end the record at 26 bytes,
  // 60 slots at 122.
  FillTextSlots(EncodeScaleText(GetField(line, 2, separator)), record.data() + 2, Slots);
  return true;
}

bool FillOperator(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  if (!FillNumberAndText<kOperatorTextSlots>(line, separator, record)) return false;
  // Byte 10 comes after the number and four 2-byte slots. A field that does not convert gives 0
  // here and does not refuse the line.
  Put32(record, 10, static_cast<uint32_t>(FieldToInt(GetField(line, 3, separator)).value_or(0)));
  record[14] = static_cast<uint8_t>(FieldToInt(GetField(line, 4, separator)).value_or(0));
  return true;
}

bool FillShortText(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  if (!number) return false;
  // Only the low eight bits are kept: 300 is stored as 44.
  record[0] = static_cast<uint8_t>(*number);
  FillTextSlots(EncodeScaleText(GetField(line, 2, separator)), record.data() + 1, kShortTextSlots);
  return true;
}

}  // namespace

const RecordKind kGroupRecord{kGroupRecordSize, FillNumberAndText<kGroupTextSlots>, kGroupLimit};
const RecordKind kOperatorRecord{kOperatorRecordSize, FillOperator, kOperatorLimit};
const RecordKind kLongTextRecord{kLongTextRecordSize, FillNumberAndText<kLongTextSlots>,
                                 kLongTextLimit};
const RecordKind kShortTextRecord{kShortTextRecordSize, FillShortText, kShortTextLimit};

}  // namespace nvx::records
