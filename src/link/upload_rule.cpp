#include "link/upload_rule.h"

namespace nvx::link {

ReplyHandler UploadRule(UploadProgress& progress, BlockDecoder decode) {
  return [&progress, decode = std::move(decode)](const ReplyBuffer& reply) {
    const uint8_t n = GetReplyCount(reply);
    if (n == 0) {
      progress.more = false;
      return true;
    }
    // A block that starts before the requested index answers an earlier request
    // whose reply came after its wait: the retry took those records already.
    const uint32_t index = GetReplyIndex(reply);
    if (index < progress.index) return false;
    if (!decode(reply)) return false;
    progress.index = static_cast<uint16_t>(index + n);
    // The index cannot address a record past the last one: a scale that always
    // sends a full block would otherwise be asked again from the start.
    if (n < progress.count || index + n > kLastUploadIndex) progress.more = false;
    return true;
  };
}

}  // namespace nvx::link
