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

// Bytes to send back, after `delay_ms`, in pieces `gap_ms` apart; or, with
// `close`, the connection to close at that time instead.
struct Outgoing {
  int delay_ms = 0;
  std::vector<std::string> pieces;
  int gap_ms = 0;
  bool close = false;
};

class Scale {
 public:
  Scale(const Options& options, Store& store, UploadStore& uploads, FrameLog& log)
      : options_(options), store_(store), uploads_(uploads), log_(log) {}

  // `chars` lie between STX and ETX. Nothing when the scale does not answer.
  std::optional<Outgoing> OnFrame(const std::string& chars);
  void OnConnectionEnd() { store_.EndConnection(); }

 private:
  Reply Answer(const std::optional<Bytes>& bytes, const FaultPlan& plan);

  const Options& options_;
  Store& store_;
  UploadStore& uploads_;
  FrameLog& log_;
  uint32_t frame_no_ = 0;
  std::map<std::string, uint32_t> receipts_;
};

}  // namespace sim
