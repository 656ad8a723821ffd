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

constexpr uint8_t kReplyFormatError = 5;
constexpr uint16_t kMarker = 9999;
constexpr size_t kExtInfo1Size = 512;

size_t RecordSize(uint8_t code, const Options& options) {
  switch (code) {
    case 0x12:
    case 0x13:
      return 26;
    case 0x17:
      return 15;
    case 0x16:
      return options.kind == "d" ? 122 : 97;
    case 0x32:
    case 0x34:
      return 122;
    case 0x33:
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
  if (payload.size() != size * command.count) return Echo(command, kReplyLengthError);
  if (command.code == 0x33) {
    for (size_t at = 0; at < payload.size(); at += size) {
      if (!TextsWellFormed(payload.data() + at)) return Echo(command, kReplyFormatError);
    }
  }
  return HandleData(command, state);
}

}  // namespace sim
