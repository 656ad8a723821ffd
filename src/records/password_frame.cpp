#include "records/password_frame.h"

#include "link/frame_codec.h"
#include "link/link_state.h"

namespace nvx::records {

void BuildClearPasswordFrame(uint8_t header, uint8_t station, uint8_t command,
                             std::vector<uint8_t>& buffer, int32_t& length) {
  const uint32_t password = static_cast<uint32_t>(link::Link().ClearPassword);

  link::FrameWriter frame(buffer);
  frame.Head(header, station, command, 0, 0);  // no index, no count
  frame.Byte(1);
  // The one number of the protocol that travels least significant byte first.
  frame.Byte(static_cast<uint8_t>(password));
  frame.Byte(static_cast<uint8_t>(password >> 8));
  frame.Byte(static_cast<uint8_t>(password >> 16));
  frame.Byte(static_cast<uint8_t>(password >> 24));
  length = frame.Finish();
}

}  // namespace nvx::records
