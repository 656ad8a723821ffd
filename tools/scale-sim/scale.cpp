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
  if (bytes.size() > 9) c.payload.assign(bytes.begin() + 8, bytes.end() - 1);
  return c;
}

std::vector<std::string> Cut(const std::string& text, const FaultPlan& plan) {
  std::vector<std::string> pieces;
  size_t at = 0;
  if (!plan.split_sizes.empty()) {
    for (size_t size : plan.split_sizes) {
      if (at >= text.size()) break;
      pieces.push_back(text.substr(at, size));
      at += size;
    }
    if (at < text.size()) pieces.push_back(text.substr(at));
  } else if (plan.split_bytes != 0) {
    for (; at < text.size(); at += plan.split_bytes)
      pieces.push_back(text.substr(at, plan.split_bytes));
  } else {
    pieces.push_back(text);
  }
  return pieces;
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

std::optional<Outgoing> Scale::OnFrame(const std::string& chars) {
  const uint32_t frame_no = ++frame_no_;
  const uint32_t receipt = ++receipts_[chars];
  const std::optional<Bytes> bytes = DecodeNibbles(chars);
  log_.Write(bytes ? Hex(*bytes) : "RAW " + Hex(chars));

  std::optional<uint8_t> code;
  if (bytes && bytes->size() >= 5) code = (*bytes)[4];
  const FaultPlan plan = PlanFaults(options_.faults, code, frame_no, receipt);
  if (plan.silent) return std::nullopt;
  Outgoing out;
  out.delay_ms = plan.delay_ms;
  if (plan.close) {
    out.close = true;
    return out;
  }

  const Reply reply = Answer(bytes, plan);
  store_.Flush();
  if (reply.silent) return std::nullopt;

  const Command command = bytes ? Parse(*bytes) : Command{};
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
  if (plan.short_bytes) body.resize(std::min(body.size(), *plan.short_bytes));
  Bytes all = body;
  all.push_back(static_cast<uint8_t>(Checksum(body, body.size()) + (plan.bad_sum ? 1 : 0)));

  out.pieces = Cut(plan.stray + EncodeRaw(all) + plan.trail, plan);
  out.gap_ms = plan.gap_ms;
  return out;
}

Reply Scale::Answer(const std::optional<Bytes>& bytes, const FaultPlan& plan) {
  const Command command = bytes ? Parse(*bytes) : Command{};
  if (!bytes || bytes->empty() || Checksum(*bytes, bytes->size() - 1) != bytes->back()) {
    return Echo(command, kReplyChecksumError);
  }
  if (bytes->size() < 9) return Echo(command, kReplyLengthError);
  if (plan.refuse_status) return Echo(command, static_cast<uint8_t>(*plan.refuse_status));
  ScaleState state{options_, store_, uploads_};
  Reply reply = FindHandler(command.code)(command, state);
  if (!reply.silent && reply.status == kReplyOk) store_.CountAccepted(command.code);
  return reply;
}

}  // namespace sim
