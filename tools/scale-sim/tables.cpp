// The fixed-size tables: shortcut keys 0x15 (176 on a scale of kind "x", 196 on
// any other), character strings 0x18 (10; 20 characters on kind "d", else 12),
// advertisements 0x1E (8) and units of measure 0x1F (50). Each entry has one
// size and a place in the table; a frame with an entry of another size, or
// with entries past the table's end, is answered with status 2 and not stored.
// The rest is what every data download does: entries kept by index.
#include "handlers.h"

namespace sim {
namespace {

struct Table {
  size_t entry_size;
  size_t entries;
};

Table TableOf(uint8_t code, const Options& options) {
  switch (code) {
    case CmdShortcutKeys:
      return {5, options.kind == "x" ? 176u : 196u};
    case CmdCharStrings:
      return {options.kind == "d" ? 40u : 24u, 10};
    case CmdAdvertisements:
      return {67, 8};
    case CmdMeasureUnits:
      return {6, 50};
    default:
      return {0, 0};
  }
}

}  // namespace

Reply HandleTable(const Command& command, ScaleState& state) {
  const Bytes& payload = command.payload;
  if (command.count == 0 || payload.empty()) return HandleData(command, state);
  const Table table = TableOf(command.code, state.options);
  const size_t last = static_cast<size_t>(command.index) + command.count - 1;
  if (payload.size() != table.entry_size * command.count || command.index == 0 ||
      last > table.entries) {
    return Echo(command, ReplyLengthError);
  }
  return HandleData(command, state);
}

}  // namespace sim
