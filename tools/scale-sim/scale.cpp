/*
 * Answers one received frame at a time. OnFrame counts and logs the frame, asks PlanFaults which
 * faults apply, and lets Answer check and execute it unless the plan drops it first. Parse
 * supplies the fields for the handler; ReplyBody builds the answer and Cut divides its encoded
 * form into timed writes. Flush runs before OnFrame returns, so the store file is rewritten before
 * the caller has a reply to send. The frame and receipt counters last as long as the Scale, across
 * connections.
 */
#include "scale.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace sim {
namespace {

// A command frame's fields from its bytes before the checksum; fields missing
// from a short frame read as 0.
Command Parse(const Bytes& bytes) {
  const size_t body = bytes.empty() ? 0 : bytes.size() - 1;
  auto at = [&bytes, body](size_t i) -> uint8_t { return i < body ? bytes[i] : 0; };
  Command c;
  c.header[0] = at(0);
  c.header[1] = at(1);
  c.station[0] = at(2);
  c.station[1] = at(3);
  c.code = at(4);
  c.index = static_cast<uint16_t>((at(5) << 8) | at(6));
  c.count = at(7);
  // Eight header bytes and the checksum make 9, so a payload needs at least 10. The guard also
  // keeps begin + 8 from passing end - 1 on a short frame.
  if (bytes.size() > 9) c.payload.assign(bytes.begin() + 8, bytes.end() - 1);
  return c;
}

// The reply's characters as the pieces they are written in, `plan.gap_ms` apart.
std::vector<Piece> Cut(const std::string& text, const FaultPlan& plan) {
  std::vector<Piece> pieces;
  auto add = [&](std::string bytes) {
    pieces.push_back({pieces.empty() ? 0 : plan.gap_ms, std::move(bytes)});
  };
  size_t at = 0;
  // Ten characters with sizes 3 and 4 give pieces of 3, 4 and 3; sizes left over once the text is
  // used up are dropped. The list takes precedence over split_bytes.
  if (!plan.split_sizes.empty()) {
    for (size_t size : plan.split_sizes) {
      if (at >= text.size()) break;
      add(text.substr(at, size));
      at += size;
    }
    if (at < text.size()) add(text.substr(at));
  } else if (plan.split_bytes != 0) {
    for (; at < text.size(); at += plan.split_bytes) add(text.substr(at, plan.split_bytes));
  } else {
    add(text);
  }
  return pieces;
}

// The logical bytes of a reply before its checksum: header bytes 0 0, the
// frame's station bytes, status, index, count, payload; the first `keep` only.
Bytes ReplyBody(const Command& command, const Reply& reply, std::optional<size_t> keep) {
  const uint8_t head[] = {0,
                          0,
                          command.station[0],
                          command.station[1],
                          reply.status,
                          static_cast<uint8_t>(reply.index >> 8),
                          static_cast<uint8_t>(reply.index & 0xFF),
                          reply.count};
  // Built in one reserved buffer: g++ 12 misreads an insert after an initializer
  // list as an overflow at -O2.
  Bytes body;
  body.reserve(sizeof head + reply.payload.size());
  body.assign(std::begin(head), std::end(head));
  for (uint8_t b : reply.payload) body.push_back(b);
  if (keep) body.resize(std::min(body.size(), *keep));
  return body;
}

}  // namespace

FrameLog::~FrameLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool FrameLog::Open(const std::string& path) {
  if (path.empty()) return true;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void FrameLog::Write(const std::string& line) {
  if (fd_ < 0) return;
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::vector<Outgoing> Scale::OnFrame(const std::string& chars) {
  const uint32_t frame_no = ++frame_no_;
  // Keyed by the raw characters, so a repeated frame counts up even when it does not decode.
  const uint32_t receipt = ++receipts_[chars];
  const std::optional<Bytes> bytes = DecodeNibbles(chars);
  log_.Write(bytes ? Hex(*bytes) : "RAW " + Hex(chars));

  std::optional<uint8_t> code;
  if (bytes && bytes->size() >= 5) code = (*bytes)[4];
  const FaultPlan plan = PlanFaults(options_.faults, code, frame_no, receipt);
  // Silent, close and flood return before Answer, so the frame is counted and logged but not
  // executed.
  if (plan.silent) return {};
  Outgoing out;
  out.delay_ms = plan.delay_ms;
  if (plan.close) {
    out.close = true;
    return {out};
  }
  if (plan.flood) {
    if (plan.flood->stx) out.pieces.push_back({0, std::string(1, kStx)});
    out.flood_ms = plan.flood->ms;
    out.flood_junk = plan.flood->junk;
    return {out};
  }

  const std::vector<Reply> replies = Answer(bytes, plan);
  store_.Flush();
  if (replies.front().silent) return {};

  const Command command = bytes ? Parse(*bytes) : Command{};
  const Bytes body = ReplyBody(command, replies.front(), plan.short_bytes);
  if (plan.ahead) {
    out.pieces.push_back(
        {0, plan.ahead->text ? kStx + *plan.ahead->text + kEtx : EncodeFrame(body, 1)});
  }
  for (Piece& piece :
       Cut(plan.stray + EncodeFrame(body, plan.bad_sum ? 1 : 0) + plan.trail, plan)) {
    out.pieces.push_back(std::move(piece));
  }
  // Cut starts its first piece at 0; behind the malformed frame in pieces[0] it has to wait for
  // the gap instead.
  if (plan.ahead) out.pieces[1].after_ms = plan.ahead->gap_ms;

  std::vector<Outgoing> answers = {out};
  if (replies.size() > 1 && !replies[1].silent) {
    // Due once the first is out, as far as its own gaps tell.
    Outgoing second;
    second.delay_ms = out.delay_ms + plan.again->ms;
    // Both delays count from the same moment. A reply 100 ms late in three pieces 20 ms apart,
    // with again at 20 ms, puts the second at 100 + 20 + 0 + 20 + 20 = 160 ms.
    for (const Piece& piece : out.pieces) second.delay_ms += piece.after_ms;
    second.pieces.push_back({0, EncodeFrame(ReplyBody(command, replies[1], std::nullopt))});
    answers.push_back(std::move(second));
  }
  return answers;
}

std::vector<Reply> Scale::Answer(const std::optional<Bytes>& bytes, const FaultPlan& plan) {
  const Command command = bytes ? Parse(*bytes) : Command{};
  std::optional<Reply> executed;
  Reply first;
  // The empty test must come before size() - 1, which would wrap around. A checksum error wins
  // over a length error and both win over a planned refusal; such a frame is not executed under
  // any plan.
  if (!bytes || bytes->empty() || Checksum(*bytes, bytes->size() - 1) != bytes->back()) {
    first = Echo(command, ReplyChecksumError);
  } else if (bytes->size() < 9) {
    first = Echo(command, ReplyLengthError);
  } else if (!plan.refuse_status) {
    executed = Execute(command);
    first = *executed;
  } else {
    first = Echo(command, static_cast<uint8_t>(*plan.refuse_status));
    // Refused, then accepted by the second reply: executed at once, as the frame
    // of a late reply is.
    if (plan.again && plan.again->status == ReplyOk) executed = Execute(command);
  }
  if (!plan.again) return {first};
  const uint8_t status =
      plan.again->status ? static_cast<uint8_t>(*plan.again->status) : first.status;
  // Refusal with status 3 and again with status 0 gives an echo with 3, then the handler's own
  // reply, payload included, with its status set to 0.
  Reply second = executed ? *executed : Echo(command, status);
  second.status = status;
  return {first, second};
}

Reply Scale::Execute(const Command& command) {
  ScaleState state{options_, store_, uploads_};
  Reply reply = FindHandler(command.code)(command, state);
  // Counts by the handler's own result, whatever status or damage the faults put on the reply
  // sent.
  if (!reply.silent && reply.status == ReplyOk) store_.CountAccepted(command.code);
  return reply;
}

}  // namespace sim
