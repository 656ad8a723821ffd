// Received text through the reply collector, the checksum test and the field readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/frame_codec.h"
#include "link/reply_collector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nvx::link;
  std::string text(reinterpret_cast<const char*>(data), size);

  // The same bytes in pieces of the first byte's size: what is kept is bounded
  // and starts at an STX.
  ReplyCollector collector;
  const std::size_t piece = size == 0 ? 1 : data[0] % 64 + 1;
  for (std::size_t at = 0; at < size && !collector.Take(std::string_view(text).substr(at, piece));
       at += piece) {
  }
  if (collector.frame().size() > kReplyBufferSize) __builtin_trap();
  if (!collector.frame().empty() && collector.frame()[0] != kStx) __builtin_trap();

  ReplyBuffer reply{};
  const int32_t length = ReplyToBuffer(collector.frame(), reply);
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
