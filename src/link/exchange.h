// One frame out, its reply back: the exchange every command goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "link/frame_codec.h"

namespace nvx::link {

constexpr uint32_t kReplyTimeoutMs = 3000;
// How long the link must stay quiet after a frame that needed more than one
// attempt before the next frame goes out.
constexpr uint32_t kSettleQuietMs = 500;

// The link failed while a frame was exchanged (reset, write error, closed by the
// scale). It ends the exported call, which reports it as a frame not accepted.
class LinkLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes an accepted reply (status 0) further; false makes the attempt fail.
using ReplyHandler = std::function<bool(const ReplyBuffer& reply)>;

// Sends the frame text over the running call's link and waits up to 3000 ms
// for the reply. True when the scale accepted it. The reply to a CmdVersion
// frame sets ScaleKind and ScaleVersion; `on_accepted` sees every accepted
// reply. Throws LinkLost.
bool SendFrame(const std::string& frame_text, const ReplyHandler& on_accepted = {});

// Sends the frame up to `attempts` times, at once one after another. False when
// no attempt was accepted or the link was lost. A frame accepted at a later
// attempt returns only once the link has settled: every unanswered attempt has
// had its 3000 ms and nothing has arrived for kSettleQuietMs, and what came
// meanwhile is dropped.
bool SendWithAttempts(const std::string& frame_text, int attempts,
                      const ReplyHandler& on_accepted = {});

// One ICMP echo to the address text.
bool PingScale(const std::string& ip);

}  // namespace nvx::link
