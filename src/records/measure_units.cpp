#include "records/measure_units.h"

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

// Field 1 is the text; the line's other fields are not read.
bool FillMeasureUnit(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  FillTextSlots(EncodeScaleText(GetField(line, 1, separator)), record.data(), kMeasureUnitSlots);
  return true;
}

}  // namespace

const RecordKind kMeasureUnitRecord{2 * kMeasureUnitSlots, FillMeasureUnit, kMeasureUnits,
                                    kMeasureUnits};

void LoadMeasureUnitFile(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kMeasureUnitRecord);
}

}  // namespace nvx::records
