// The shortcut-key table: 176 keys on a scale of kind "x", 196 on any other.
// Each accepted line gives the next key its number; the keys after the last
// accepted line are sent empty, so every download rewrites the whole table.
#pragma once

#include <cstddef>
#include <string>

#include "records/record_list.h"

namespace nvx::records {

// Byte 1: 1 for a key from the file, 0 for an empty key; bytes 2 to 5: the number.
constexpr std::size_t kShortcutKeyEntrySize = 5;
constexpr std::size_t kShortcutKeys176 = 176;
constexpr std::size_t kShortcutKeys196 = 196;

extern const RecordKind kShortcutKeyEntry176;
extern const RecordKind kShortcutKeyEntry196;

void LoadShortcutKeyFile176(RecordList& list, const std::string& file_name);
void LoadShortcutKeyFile196(RecordList& list, const std::string& file_name);

// The entries travel as they are stored; the two tables share one builder.
inline void BuildShortcutKeyFrame176(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}
inline void BuildShortcutKeyFrame196(const RecordList& list, link::LinkState& s) {
  BuildDataFrame(list, s);
}

}  // namespace nvx::records
