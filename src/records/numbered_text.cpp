/*
 * Fills records of one number and one text in two forms, and the loader called decides which: a
 * 16-bit number with 60 slots or an 8-bit number with 48. Both fill functions refuse a line whose
 * first field does not convert, before they write to the record.
 */
#include "records/numbered_text.h"

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

bool FillLongText(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  if (!number) return false;
  Put16(record, 0, static_cast<uint32_t>(*number));
  FillTextSlots(EncodeScaleText(GetField(line, 2, separator)), record.data() + 2, kLongTextSlots);
  return true;
}

bool FillShortText(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  if (!number) return false;
  record[0] = static_cast<uint8_t>(*number);
  // The text starts at byte 1, and 48 slots of two bytes bring the record to 97 bytes.
  FillTextSlots(EncodeScaleText(GetField(line, 2, separator)), record.data() + 1, kShortTextSlots);
  return true;
}

}  // namespace

const RecordKind kLongTextRecord{kLongTextRecordSize, FillLongText, kLongTextLimit};
const RecordKind kShortTextRecord{kShortTextRecordSize, FillShortText, kShortTextLimit};

void LoadDescriptionFile60(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kLongTextRecord);
}

void LoadDescriptionFile48(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kShortTextRecord);
}

}  // namespace nvx::records
