#include "link/upload_rule.h"

#include "link/link_state.h"

namespace nvx::link {

ReplyHandler UploadRule(BlockDecoder decode) {
  return [decode = std::move(decode)](const ReplyBuffer& reply) {
    LinkState& s = Link();
    const uint8_t n = GetReplyCount(reply);
    if (n == 0) {
      s.MoreRecords = 0;
      return true;
    }
    // A block that starts before the requested index answers an earlier request
    // whose reply came after its wait: the retry took those records already.
    const uint32_t index = GetReplyIndex(reply);
    if (index < s.RecordIndex) return false;
    if (!decode(reply)) return false;
    s.RecordIndex = static_cast<uint16_t>(index + n);
    // The index cannot address a record past the last one: a scale that always
    // sends a full block would otherwise be asked again from the start.
    if (n < s.RecordsPerFrame || index + n > kLastUploadIndex) s.MoreRecords = 0;
    return true;
  };
}

}  // namespace nvx::link
