// The numbered tables and texts: commodity groups 0x13, departments 0x12,
// operators 0x17, description texts 0x16, ingredients 0x32, extended
// information 1 0x33 and 2 0x34. Each command has one record size; the
// description texts take 122 bytes on a scale of kind "d" and 97 on any other.
// A record of extended information 1 must hold its four texts as the scale
// reads them: code slots parted by three markers 9999, then zeros to its end.
// A frame with a record of another size is answered with status 2, one with a
// malformed text layout with status 5; neither is stored.
#include "handlers.h"

namespace sim {
namespace {

constexpr uint16_t kMarker = 9999;
constexpr size_t kExtInfo1Size = 512;

size_t RecordSize(uint8_t code, const Options& options) {
  switch (code) {
    case CmdDepartments:
    case CmdCommodityGroups:
      return 26;
    case CmdOperators:
      return 15;
    case CmdDescriptions:
      return options.kind == "d" ? 122 : 97;
    case CmdIngredients:
    case CmdExtInfo2:
      return 122;
    case CmdExtInfo1:
      return kExtInfo1Size;
    default:
      return 0;
  }
}

// The number, then texts 1 to 4 parted by markers; text 4 ends at the first
// empty slot, and only zeros may follow it.
bool TextsWellFormed(const uint8_t* record) {
  size_t at = 2;
  int markers = 0;
  for (; at < kExtInfo1Size; at += 2) {
    const uint16_t slot = static_cast<uint16_t>(record[at] << 8 | record[at + 1]);
    if (slot == 0) break;
    if (slot == kMarker && ++markers > 3) return false;
  }
  if (markers != 3) return false;
  for (; at < kExtInfo1Size; ++at) {
    if (record[at] != 0) return false;
  }
  return true;
}

}  // namespace

Reply HandleNumbered(const Command& command, ScaleState& state) {
  const Bytes& payload = command.payload;
  if (command.count == 0 || payload.empty()) return HandleData(command, state);
  const size_t size = RecordSize(command.code, state.options);
  if (payload.size() != size * command.count) return Echo(command, ReplyLengthError);
  if (command.code == CmdExtInfo1) {
    for (size_t at = 0; at < payload.size(); at += size) {
      if (!TextsWellFormed(payload.data() + at)) return Echo(command, ReplyFormatError);
    }
  }
  return HandleData(command, state);
}

}  // namespace sim
