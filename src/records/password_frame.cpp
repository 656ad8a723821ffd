#include "records/password_frame.h"

#include "link/frame_codec.h"

namespace nvx::records {

void BuildClearPasswordFrame(uint8_t header, uint8_t station, uint8_t command,
                             int32_t password_value, std::vector<uint8_t>& buffer,
                             int32_t& length) {
  const auto password = static_cast<uint32_t>(password_value);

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
