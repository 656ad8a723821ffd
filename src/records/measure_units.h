// The fifty units of measure: a text of 3 characters each.
#pragma once

#include <cstddef>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

constexpr int32_t kMeasureUnitSlots = 3;
constexpr std::size_t kMeasureUnits = 50;

extern const RecordKind kMeasureUnitRecord;

void LoadMeasureUnitFile(RecordList& list, const std::string& file_name);

inline void BuildMeasureUnitFrame(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}

}  // namespace nvx::records
