// Received text through frame extraction, the checksum test and the field readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/frame_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nvx::link;
  std::string text(reinterpret_cast<const char*>(data), size);
  ExtractFrame(text);
  ReplyBuffer reply{};
  const int32_t length = ReplyToBuffer(text, reply);
  if (CheckFrameSum(reply, length)) {
    GetReplyStatus(reply);
    GetReplyIndex(reply);
    const uint8_t count = GetReplyCount(reply);
    GetVersionText(reply);
    int32_t pos = 17;
    for (int i = 0; i < count * 40 && pos < static_cast<int32_t>(kReplyBufferSize) + 4; ++i) {
      uint8_t b = 0;
      GetByte(pos, b, reply);
    }
    pos = 9990;
    GetTextField(pos, 20, reply);
  }
  SubStrOrEmpty(text, 3, 3);
  return 0;
}
