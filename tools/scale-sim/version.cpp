// The version command: the scale tells its kind and version as 8 bytes of text.
#include "handlers.h"

namespace sim {

Reply HandleVersion(const Command& command, ScaleState& state) {
  if (state.options.silent_version) {
    Reply reply;
    reply.silent = true;
    return reply;
  }
  if (state.options.refuse_version) return Echo(command, ReplyRefused);
  Reply reply = Echo(command, ReplyOk);
  reply.payload = state.options.VersionBytes();
  return reply;
}

}  // namespace sim
