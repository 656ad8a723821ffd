#include "link/exchange.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "link/int_text.h"
#include "link/link_state.h"
#include "link/reply_collector.h"
#include "platform/platform.h"

namespace nvx::link {

namespace {

const char* StatusMessage(uint8_t status) {
  switch (status) {
    case ReplyChecksumError:
      return "校验和错";
    case ReplyLengthError:
      return "长度错";
    case ReplyRecordChecksumError:
      return "单条PLU校验和错";
    case ReplyFormatError:
      return "格式错";
    default:
      return nullptr;
  }
}

// The kind of a scale that names none. Assigned as a string, not as a literal
// of one character, on which i686 g++ 12 warns wrongly (-Wrestrict) in C++20.
const std::string kUnknownKind = "x";

void ApplyVersionRule(const ReplyBuffer& reply) {
  LinkState& s = Link();
  const std::string v = GetVersionText(reply);
  s.ScaleKind = SubStrOrEmpty(v, 1, 1);
  if (s.ScaleKind == "d") {
    // A version that does not convert still names a "d" scale: take version 0.
    s.ScaleVersion = ParseInt32(SubStrOrEmpty(v, 3, 3)).value_or(0);
  } else {
    s.ScaleVersion = 0;
  }
  if (s.ScaleKind.empty()) s.ScaleKind = kUnknownKind;
}

// Collects received bytes until a whole frame is there or the time is up. It
// waits first and reads when the link has something: a reply costs one read.
std::string AwaitReply(platform::Transport& link) {
  ReplyCollector reply;
  std::string piece;
  uint32_t start = platform::TickCount();
  for (;;) {
    platform::DispatchMessages();
    const uint32_t now = platform::TickCount();
    if (now < start) start = 0;  // the counter wrapped
    const uint32_t elapsed = now - start;
    if (elapsed >= kReplyTimeoutMs) break;
    if (!link.WaitReadable(kReplyTimeoutMs - elapsed)) continue;
    // Every byte counts: a frame's ETX may arrive alone in its own piece.
    piece.clear();
    const bool alive = link.Receive(piece);
    if (reply.Take(piece)) break;
    if (!alive) throw LinkLost("the link closed while a reply was awaited");
  }
  return reply.frame();
}

// The reply buffer of the exchanges: 10001 bytes, 0 beyond the reply that it
// holds. It is kept from one exchange to the next so that only what the last
// reply wrote is cleared, not all 10001 bytes for every frame.
class ReplyArea {
 public:
  int32_t Fill(const std::string& text) {
    const std::size_t n = std::min(text.size(), bytes_.size());
    std::memcpy(bytes_.data(), text.data(), n);
    if (used_ > n) std::memset(bytes_.data() + n, 0, used_ - n);
    used_ = n;
    return static_cast<int32_t>(n);
  }
  const ReplyBuffer& bytes() const { return bytes_; }

 private:
  ReplyBuffer bytes_{};
  std::size_t used_ = 0;
};

enum class Outcome {
  kAccepted,
  kAnswered,    // a reply came, and it was not an acceptance
  kUnanswered,  // no reply that could be read: one may still be on its way
};

Outcome Exchange(const std::string& frame_text, const ReplyHandler& on_accepted) {
  LinkState& s = Link();
  platform::Transport* link = s.ActiveLink();
  if (link == nullptr) throw LinkLost("no link is open");

  // A late reply to an earlier attempt must not pass for the reply to this one.
  link->DiscardPending();
  // A frame longer than the send buffer goes out cut to it; the usual one is
  // sent as it stands, without a copy.
  const bool sent = frame_text.size() <= kReplyBufferSize
                        ? link->Send(frame_text)
                        : link->Send(frame_text.substr(0, kReplyBufferSize));
  if (!sent) {
    if (s.LinkIsTcp == 1) throw LinkLost("the frame could not be sent");
    return Outcome::kAnswered;  // a failed serial write is a failed attempt; no reply is owed
  }

  static ReplyArea area;  // calls never overlap: a second one is turned away
  const int32_t length = area.Fill(AwaitReply(*link));
  const ReplyBuffer& reply = area.bytes();
  if (length == 0 || !CheckFrameSum(reply, length)) return Outcome::kUnanswered;
  // A frame too short to hold its status, index and count carries no verdict.
  if (length < kShortFrameLength) return Outcome::kUnanswered;

  const uint8_t status = GetReplyStatus(reply);
  if (const char* message = StatusMessage(status)) ShowMessageIfAsked(message);
  const bool version_query = FrameCommand(frame_text) == CmdVersion;
  if (status == ReplyRefused && version_query) {
    s.ScaleKind = kUnknownKind;
    return Outcome::kAccepted;
  }
  if (status != ReplyOk) return Outcome::kAnswered;
  if (version_query) ApplyVersionRule(reply);
  if (on_accepted && !on_accepted(reply)) return Outcome::kAnswered;
  return Outcome::kAccepted;
}

// After a frame that needed more than one attempt, replies owed to its earlier
// attempts (or a second reply to one of them) may still be on their way, and
// the next frame would take them for its own acceptance. So the next frame
// waits until the last unanswered attempt has had its whole reply time and the
// link has been quiet for a while; what arrives meanwhile is dropped.
void Settle(platform::Transport& link, std::optional<uint32_t> unanswered_sent_at) {
  const uint32_t start = platform::TickCount();
  uint32_t owed_ms = 0;
  if (unanswered_sent_at) {
    const uint32_t since = start - *unanswered_sent_at;
    if (since < kReplyTimeoutMs) owed_ms = kReplyTimeoutMs - since;
  }
  // Bounded even on a link that never goes quiet.
  const uint32_t limit_ms = owed_ms + kReplyTimeoutMs;
  uint32_t last_bytes_ms = 0;
  std::string dropped;
  for (;;) {
    platform::DispatchMessages();
    const uint32_t elapsed = platform::TickCount() - start;
    const uint32_t until = std::min(limit_ms, std::max(owed_ms, last_bytes_ms + kSettleQuietMs));
    if (elapsed >= until) return;
    if (!link.WaitReadable(until - elapsed)) continue;
    dropped.clear();
    const bool alive = link.Receive(dropped);
    if (!dropped.empty()) last_bytes_ms = platform::TickCount() - start;
    if (!alive) return;  // a lost link is for the next frame to find
  }
}

}  // namespace

bool SendFrame(const std::string& frame_text, const ReplyHandler& on_accepted) {
  return Exchange(frame_text, on_accepted) == Outcome::kAccepted;
}

bool SendWithAttempts(const std::string& frame_text, int attempts,
                      const ReplyHandler& on_accepted) {
  std::optional<uint32_t> unanswered_sent_at;  // the last attempt that got no reply
  try {
    for (int i = 0; i < attempts; ++i) {
      const uint32_t sent_at = platform::TickCount();
      const Outcome outcome = Exchange(frame_text, on_accepted);
      if (outcome == Outcome::kAccepted) {
        if (i > 0) Settle(*Link().ActiveLink(), unanswered_sent_at);
        return true;
      }
      if (outcome == Outcome::kUnanswered) unanswered_sent_at = sent_at;
    }
  } catch (const LinkLost&) {
    // No further attempt can reach the scale over a broken link.
  }
  return false;
}

bool PingScale(const std::string& ip) { return platform::Ping(ip); }

}  // namespace nvx::link
