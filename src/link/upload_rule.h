// What an accepted reply to an upload request does: its block of records goes to
// the decoder, and the request index moves past it.
#pragma once

#include <cstdint>
#include <functional>

#include "link/exchange.h"

namespace nvx::link {

// The highest index an upload request can name.
constexpr uint32_t kLastUploadIndex = 0xFFFF;

// Where an upload stands: the index and count of the request in flight, and
// whether the scale has more records after it.
struct UploadProgress {
  uint16_t index = 1;
  uint8_t count = 0;
  bool more = true;
};

// Decodes one accepted block into the output file. False when the block is not
// taken; then nothing of it is left behind, or it throws.
using BlockDecoder = std::function<bool(const ReplyBuffer& reply)>;

// The reply handler of CmdUpload requests. A reply with no record ends the
// upload (more false); a block goes through `decode`, then the index is the one
// after its last record, and a block shorter than the request's count, or one
// that reaches the last index, ends the upload. A block that `decode` refuses
// fails the attempt and changes nothing.
ReplyHandler UploadRule(UploadProgress& progress, BlockDecoder decode);

}  // namespace nvx::link
