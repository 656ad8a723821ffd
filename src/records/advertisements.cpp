/*
 * Turns a line of an advertisement file into a 67-byte record: field 1 becomes the text, fields 2
 * and 3 the numbers after it. The loader only hands LoadRecords the record kind, which carries the
 * fill function.
 */
#include "records/advertisements.h"

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

bool FillAdvertisement(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  FillTextSlots(EncodeScaleText(GetField(line, 1, separator)), record.data(), kAdvertisementSlots);
  const auto first = FieldToInt(GetField(line, 2, separator));
  if (!first) return false;
  // The 32 slots take two bytes each, so the numbers start at byte 64 and end with byte 66.
  Put16(record, 2 * kAdvertisementSlots, static_cast<uint32_t>(*first));
  const auto second = FieldToInt(GetField(line, 3, separator));
  if (!second) return false;
  record[2 * kAdvertisementSlots + 2] = static_cast<uint8_t>(*second);
  return true;
}

}  // namespace

const RecordKind kAdvertisementRecord{kAdvertisementRecordSize, FillAdvertisement, kAdvertisements,
                                      kAdvertisements};

void LoadAdvertisementFile(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kAdvertisementRecord);
}

}  // namespace nvx::records
