// The scale: turns each received frame into its answer, through the faults and
// the command handlers, and keeps the frame log.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "handlers.h"
#include "options.h"
#include "store.h"
#include "upload.h"

namespace sim {

// One line per received frame, written at once.
class FrameLog {
 public:
  FrameLog() = default;
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  // Empty path: no log. False when the file cannot be created.
  bool Open(const std::string& path);
  void Write(const std::string& line);

 private:
  int fd_ = -1;
};

// One write of a reply, `after_ms` after the write before it (the first: at once).
struct Piece {
  int after_ms = 0;
  std::string bytes;
};

// Bytes to send back, after `delay_ms`, in pieces; then, with `flood_ms`, junk
// for that long; or, with `close`, the connection to close at that time instead.
struct Outgoing {
  int delay_ms = 0;
  std::vector<Piece> pieces;
  int flood_ms = 0;
  std::string flood_junk;
  bool close = false;
};

class Scale {
 public:
  Scale(const Options& options, Store& store, UploadStore& uploads, FrameLog& log)
      : options_(options), store_(store), uploads_(uploads), log_(log) {}

  // `chars` lie between STX and ETX. The answers in the order of their delays:
  // none when the scale does not answer, two when it answers twice.
  std::vector<Outgoing> OnFrame(const std::string& chars);
  void OnConnectionEnd() { store_.EndConnection(); }

 private:
  // The reply, and a second one when `again` hits.
  std::vector<Reply> Answer(const std::optional<Bytes>& bytes, const FaultPlan& plan);
  Reply Execute(const Command& command);

  const Options& options_;
  Store& store_;
  UploadStore& uploads_;
  FrameLog& log_;
  uint32_t frame_no_ = 0;
  std::map<std::string, uint32_t> receipts_;
};

}  // namespace sim
