// The eight advertisements: a text of 32 characters, then a 16-bit and an
// 8-bit number that go to the scale as the host wrote them, cut to width.
#pragma once

#include <cstddef>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

constexpr std::size_t kAdvertisementRecordSize = 67;
constexpr int32_t kAdvertisementSlots = 32;
constexpr std::size_t kAdvertisements = 8;

extern const RecordKind kAdvertisementRecord;

void LoadAdvertisementFile(RecordList& list, const std::string& file_name);

inline void BuildAdvertisementFrame(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}

}  // namespace nvx::records
