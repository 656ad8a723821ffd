/*
 * Loads the shortcut-key table from a file through the shared record loader, with one fill
 * function for both table sizes. Since limit and table size are equal, surplus lines are ignored
 * and missing ones become zero entries.
 */
#include "records/shortcut_keys.h"

#include "records/text_fields.h"

namespace nvx::records {

namespace {

// Only field 2 is read: the line's place, not its field 1, chooses the key.
bool FillShortcutKey(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 2, separator));
  // A dropped line uses up no key: the next accepted line takes its place.
  if (!number) return false;
  record[0] = 1;
  Put32(record, 1, static_cast<uint32_t>(*number));
  return true;
}

}  // namespace

const RecordKind kShortcutKeyEntry176{kShortcutKeyEntrySize, FillShortcutKey, kShortcutKeys176,
                                      kShortcutKeys176};
const RecordKind kShortcutKeyEntry196{kShortcutKeyEntrySize, FillShortcutKey, kShortcutKeys196,
                                      kShortcutKeys196};

void LoadShortcutKeyFile176(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kShortcutKeyEntry176);
}

void LoadShortcutKeyFile196(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kShortcutKeyEntry196);
}

}  // namespace nvx::records
