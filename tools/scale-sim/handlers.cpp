#include "handlers.h"

#include <vector>

namespace sim {
namespace {

struct Entry {
  uint8_t code;
  Handler handler;
};

constexpr Entry kHandlers[] = {
    {kCmdVersion, HandleVersion},
    {kCmdClearRecords, HandleClearRecords},
    {kCmdUpload, HandleUpload},
    {0x15, HandleTable},
    {0x18, HandleTable},
    {0x1E, HandleTable},
    {0x1F, HandleTable},
    {0x12, HandleNumbered},
    {0x13, HandleNumbered},
    {0x16, HandleNumbered},
    {0x17, HandleNumbered},
    {0x32, HandleNumbered},
    {0x33, HandleNumbered},
    {0x34, HandleNumbered},
    {0x11, HandlePlu},
    {0x1B, HandlePlu},
    {0x1A, HandleDateTime},
    {0x1C, HandleClearPassword},
};

}  // namespace

Handler FindHandler(uint8_t code) {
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
  if (command.count == 0) {
    if (payload.empty()) {
      state.store.Close(command.code, command.index);
    } else {
      state.store.PutPayload(command.code, payload);
    }
    return Echo(command, kReplyOk);
  }
  // A request without records (a short frame) stores nothing.
  if (payload.empty()) return Echo(command, kReplyOk);
  // Records of unequal size cannot be told apart: a scale rejects the frame.
  if (payload.size() % command.count != 0) return Echo(command, kReplyLengthError);
  const size_t size = payload.size() / command.count;
  std::vector<Bytes> records;
  for (size_t i = 0; i < command.count; ++i) {
    records.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(i * size),
                         payload.begin() + static_cast<std::ptrdiff_t>((i + 1) * size));
  }
  state.store.PutRecords(command.code, command.index, records);
  return Echo(command, kReplyOk);
}

}  // namespace sim
