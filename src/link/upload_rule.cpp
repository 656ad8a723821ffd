#include "link/upload_rule.h"

#include "link/link_state.h"

namespace nvx::link {

namespace {

constexpr int32_t kPayloadPosition = 17;  // logical byte 9, after the count

}  // namespace

int32_t ChecksumPosition(const ReplyBuffer& reply) {
  if (reply[0] != static_cast<uint8_t>(kStx)) return -1;
  // As the checksum test reads it: the frame ends at its first ETX at an odd position.
  for (std::size_t p = 3; p < reply.size(); p += 2) {
    if (reply[p] == static_cast<uint8_t>(kEtx)) return static_cast<int32_t>(p) - 2;
  }
  return -1;
}

ReplyHandler UploadRule(BlockDecoder decode) {
  return [decode = std::move(decode)](const ReplyBuffer& reply) {
    // A frame too short to hold its index and count tells nothing about the
    // store; taking it as "no more records" would end the upload early.
    if (ChecksumPosition(reply) < kPayloadPosition) return false;
    LinkState& s = Link();
    const uint8_t n = GetReplyCount(reply);
    if (n == 0) {
      s.MoreRecords = 0;
      return true;
    }
    // A block that starts before the requested index answers an earlier request
    // whose reply came after its wait: the retry took those records already.
    const uint16_t behind = static_cast<uint16_t>(s.RecordIndex - GetReplyIndex(reply));
    if (behind != 0 && behind < 0x8000) return false;
    if (!decode(reply)) return false;
    s.RecordIndex = static_cast<uint16_t>(GetReplyIndex(reply) + n);
    if (n < s.RecordsPerFrame) s.MoreRecords = 0;
    return true;
  };
}

}  // namespace nvx::link
