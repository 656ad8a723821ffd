// What an accepted reply to an upload request does: its block of records goes to
// the decoder, and the request index moves past it.
#pragma once

#include <cstdint>
#include <functional>

#include "link/exchange.h"

namespace nvx::link {

// The highest index an upload request can name.
constexpr uint32_t kLastUploadIndex = 0xFFFF;

// Decodes one accepted block into the output file. False when the block is not
// taken; then nothing of it is left behind, or it throws.
using BlockDecoder = std::function<bool(const ReplyBuffer& reply)>;

// The reply handler of CmdUpload requests. A reply with no record ends the
// upload (MoreRecords 0); a block goes through `decode`, then RecordIndex is the
// index after its last record, and a block shorter than RecordsPerFrame, or one
// that reaches the last index, ends the upload. A block that `decode` refuses fails the attempt and
// changes nothing.
ReplyHandler UploadRule(BlockDecoder decode);

}  // namespace nvx::link
