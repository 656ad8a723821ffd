/*
 * Builds the 15-byte operator record from four fields of a line: a number, a short text and two
 * closing numbers. Only the first number decides whether the line is accepted.
 */
#include "records/operators.h"

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

bool FillOperator(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  if (!number) return false;
  Put16(record, 0, static_cast<uint32_t>(*number));
  FillTextSlots(EncodeScaleText(GetField(line, 2, separator)), record.data() + 2,
                kOperatorTextSlots);
  // Offset 10 is the 2-byte number plus 4 slots of 2 bytes; the 32-bit value fills bytes 10 to 13.
  Put32(record, 10, static_cast<uint32_t>(FieldToInt(GetField(line, 3, separator)).value_or(0)));
  record[14] = static_cast<uint8_t>(FieldToInt(GetField(line, 4, separator)).value_or(0));
  return true;
}

}  // namespace

const RecordKind kOperatorRecord{kOperatorRecordSize, FillOperator, kOperatorLimit};

void LoadOperatorFile(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kOperatorRecord);
}

}  // namespace nvx::records
