/*
 * Finds a frame's STX and ETX across successive pieces, with Keep capping what is stored.
 */
#include "link/reply_collector.h"

#include <algorithm>

namespace nvx::link {

bool ReplyCollector::Take(std::string_view piece) {
  if (complete_) return true;
  if (!started_) {
    const std::size_t stx = piece.find(kStx);
    if (stx == std::string_view::npos) return false;
    started_ = true;
    piece.remove_prefix(stx);
  }
  // The piece now starts at or after STX, so an earlier stray ETX cannot end the frame.
  const std::size_t etx = piece.find(kEtx);
  if (etx == std::string_view::npos) {
    Keep(piece);
    return false;
  }
  Keep(piece.substr(0, etx + 1));
  // Set even when Keep had no room left for the ETX.
  complete_ = true;
  return true;
}

void ReplyCollector::Keep(std::string_view bytes) {
  // A frame longer than this fails its checksum test whatever follows.
  const std::size_t room = kReplyBufferSize - std::min(frame_.size(), kReplyBufferSize);
  frame_.append(bytes.substr(0, room));
}

}  // namespace nvx::link
