// The ten character strings: 20 characters each on a scale of kind "d", 12 on
// any other. The whole line is the text, separators and blanks included; the
// strings after the last line are sent empty.
#pragma once

#include <cstddef>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

constexpr std::size_t kCharStrings = 10;
constexpr int32_t kCharStringSlots20 = 20;
constexpr int32_t kCharStringSlots12 = 12;

// A record holds only the slots that travel: 40 or 24 bytes.
extern const RecordKind kCharStringRecord20;
extern const RecordKind kCharStringRecord12;

void LoadCharStringFile20(RecordList& list, const std::string& file_name);
void LoadCharStringFile12(RecordList& list, const std::string& file_name);

inline void BuildCharStringFrame20(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}
inline void BuildCharStringFrame12(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}

}  // namespace nvx::records
