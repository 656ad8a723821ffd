// Gathers one reply frame out of the pieces a link delivers. Bytes before the
// frame's STX are dropped as they arrive, and only the first 10001 characters
// of the frame are kept: a scale that floods the link cannot make the reply
// grow without bound, and what is examined is the same as before.
#pragma once

#include <string>
#include <string_view>

#include "link/frame_codec.h"

namespace nvx::link {

class ReplyCollector {
 public:
  // Takes the next piece; true once the frame's ETX has arrived. Nothing is
  // taken after that.
  bool Take(std::string_view piece);

  bool complete() const { return complete_; }
  // STX up to and including ETX, cut to its first 10001 characters; the part
  // collected so far while incomplete; empty before any STX.
  const std::string& frame() const { return frame_; }

 private:
  void Keep(std::string_view bytes);

  std::string frame_;
  bool started_ = false;
  bool complete_ = false;
};

}  // namespace nvx::link
