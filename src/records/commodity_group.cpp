/*
 * Converts the number and text of a line into the 26-byte record that groups and departments
 * share. LoadRecords receives the fill function as part of the record kind.
 */
#include "records/commodity_group.h"

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

bool FillGroup(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  // A line without a usable number is refused before the record is touched.
  if (!number) return false;
  Put16(record, 0, static_cast<uint32_t>(*number));
  FillTextSlots(EncodeScaleText(GetField(line, 2, separator)), record.data() + 2, kGroupTextSlots);
  return true;
}

}  // namespace

const RecordKind kGroupRecord{kGroupRecordSize, FillGroup, kGroupLimit};

void LoadCommodityGroupFile(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kGroupRecord);
}

}  // namespace nvx::records
