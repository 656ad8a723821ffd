// Commodity groups and departments: a 16-bit number and a text of 12
// characters per record. The two tables share one record and one procedure;
// only the command that sends them differs.
#pragma once

#include <cstddef>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

constexpr std::size_t kGroupRecordSize = 26;
constexpr int32_t kGroupTextSlots = 12;
constexpr std::size_t kGroupLimit = 100;

extern const RecordKind kGroupRecord;

void LoadCommodityGroupFile(RecordList& list, const std::string& file_name);
inline void LoadDepartmentFile(RecordList& list, const std::string& file_name) {
  LoadCommodityGroupFile(list, file_name);
}

inline void BuildCommodityGroupFrame(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}
inline void BuildDepartmentFrame(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}

}  // namespace nvx::records
