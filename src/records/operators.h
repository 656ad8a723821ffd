// Operators: a 16-bit number, a text of 4 characters, a 32-bit and an 8-bit
// number. The two numbers at the end take 0 when they do not convert.
#pragma once

#include <cstddef>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

constexpr std::size_t kOperatorRecordSize = 15;
constexpr int32_t kOperatorTextSlots = 4;
constexpr std::size_t kOperatorLimit = 200;

extern const RecordKind kOperatorRecord;

void LoadOperatorFile(RecordList& list, const std::string& file_name);

inline void BuildOperatorFrame(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}

}  // namespace nvx::records
