/*
 * Turns lines of text into fixed-width records of 20 or 12 character slots, two bytes per slot.
 * One template serves both widths, and each loader passes LoadRecords the kind for its width.
 */
#include "records/char_strings.h"

#include "records/scale_text.h"

namespace nvx::records {

namespace {

// The line as read, neither split nor trimmed.
template <int32_t Slots>
bool FillCharString(const std::string& line, uint8_t, std::vector<uint8_t>& record) {
  // The separator is ignored, and no line is refused here, not even an empty one.
  FillTextSlots(EncodeScaleText(line), record.data(), Slots);
  return true;
}

}  // namespace

const RecordKind kCharStringRecord20{2 * kCharStringSlots20, FillCharString<kCharStringSlots20>,
                                     kCharStrings, kCharStrings};
const RecordKind kCharStringRecord12{2 * kCharStringSlots12, FillCharString<kCharStringSlots12>,
                                     kCharStrings, kCharStrings};

void LoadCharStringFile20(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kCharStringRecord20);
}

void LoadCharStringFile12(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kCharStringRecord12);
}

}  // namespace nvx::records
