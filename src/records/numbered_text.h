// A number and one text: description texts, extended information 2 and
// ingredients share the long form (16-bit number, 60 characters); description
// texts for scales other than kind "d" take the short form (8-bit number, 48
// characters).
#pragma once

#include <cstddef>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

constexpr std::size_t kLongTextRecordSize = 122;
constexpr int32_t kLongTextSlots = 60;
constexpr std::size_t kLongTextLimit = 3000;

constexpr std::size_t kShortTextRecordSize = 97;
constexpr int32_t kShortTextSlots = 48;
constexpr std::size_t kShortTextLimit = 255;

extern const RecordKind kLongTextRecord;
extern const RecordKind kShortTextRecord;

// The three long-form loaders do the same.
void LoadDescriptionFile60(RecordList& list, const std::string& file_name);
inline void LoadExtInfo2File(RecordList& list, const std::string& file_name) {
  LoadDescriptionFile60(list, file_name);
}
inline void LoadIngredientFile(RecordList& list, const std::string& file_name) {
  LoadDescriptionFile60(list, file_name);
}
void LoadDescriptionFile48(RecordList& list, const std::string& file_name);

inline void BuildDescriptionFrame60(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}
inline void BuildExtInfo2Frame(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}
inline void BuildIngredientFrame(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}
inline void BuildDescriptionFrame48(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}

}  // namespace nvx::records
