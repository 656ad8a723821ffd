/*
 * Chooses the handler for a command code and provides the default one. FindHandler searches a
 * fixed table and falls back to HandleData, which cuts the payload into equal records for the
 * store and answers through Echo.
 */
#include "handlers.h"

#include <vector>

namespace sim {
namespace {

struct Entry {
  CommandCode code;
  Handler handler;
};

constexpr Entry kHandlers[] = {
    {CmdVersion, HandleVersion},
    {CmdClearRecords, HandleClearRecords},
    {CmdUpload, HandleUpload},
    {CmdShortcutKeys, HandleTable},
    {CmdCharStrings, HandleTable},
    {CmdAdvertisements, HandleTable},
    {CmdMeasureUnits, HandleTable},
    {CmdDepartments, HandleNumbered},
    {CmdCommodityGroups, HandleNumbered},
    {CmdDescriptions, HandleNumbered},
    {CmdOperators, HandleNumbered},
    {CmdIngredients, HandleNumbered},
    {CmdExtInfo1, HandleNumbered},
    {CmdExtInfo2, HandleNumbered},
    {CmdAllPlu, HandlePlu},
    {CmdAddPlu, HandlePlu},
    {CmdDateTime, HandleDateTime},
    {CmdClearPassword, HandleClearPassword},
};

}  // namespace

Handler FindHandler(uint8_t code) {
  // The first entry with the code wins, so a second entry for the same code would have no effect.
  for (const Entry& e : kHandlers) {
    if (e.code == code) return e.handler;
  }
  return HandleData;
}

Reply Echo(const Command& command, uint8_t status) {
  Reply reply;
  reply.status = status;
  reply.index = command.index;
  reply.count = command.count;
  return reply;
}

Reply HandleData(const Command& command, ScaleState& state) {
  const Bytes& payload = command.payload;
  // Handled first, because the checks below divide by the count.
  if (command.count == 0) {
    if (payload.empty()) {
      state.store.Close(command.code, command.index);
    } else {
      state.store.PutPayload(command.code, payload);
    }
    return Echo(command, ReplyOk);
  }
  // A request without records (a short frame) stores nothing.
  if (payload.empty()) return Echo(command, ReplyOk);
  // Records of unequal size cannot be told apart: a scale rejects the frame.
  if (payload.size() % command.count != 0) return Echo(command, ReplyLengthError);
  // With 120 bytes and count 3 each record has 40 bytes, taken from offsets 0, 40 and 80. With 121
  // bytes the remainder is 1 and the frame was already refused above.
  const size_t size = payload.size() / command.count;
  std::vector<Bytes> records;
  for (size_t i = 0; i < command.count; ++i) {
    records.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(i * size),
                         payload.begin() + static_cast<std::ptrdiff_t>((i + 1) * size));
  }
  state.store.PutRecords(command.code, command.index, records);
  return Echo(command, ReplyOk);
}

}  // namespace sim
