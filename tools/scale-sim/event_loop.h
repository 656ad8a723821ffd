// The one thread of the simulator: a poll loop over the link, the pending
// replies and the signals. Nothing in it sleeps; a reply goes out in the same
// pass that read its frame unless a fault delays it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "scale.h"
#include "wire.h"

namespace sim {

class EventLoop {
 public:
  EventLoop(const Options& options, Scale& scale) : options_(options), scale_(scale) {}
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Opens the link, writes the ready marker and serves until SIGTERM or the idle
  // time. Returns the exit status.
  int Run();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    Clock::time_point due;
    uint64_t seq;
    Outgoing out;
  };
  // The reply being written: later replies wait until its last piece is out (and
  // its flood is over), so that two replies never interleave.
  struct Active {
    Outgoing out;
    size_t next = 0;
    Clock::time_point next_due;
    std::optional<Clock::time_point> flood_end;  // set while flooding
    std::string flood_block;                     // the junk repeated, for big writes
    size_t flood_phase = 0;                      // where in the junk the next write starts
  };

  bool OpenLink();
  bool WriteReady();
  void Accept();
  // False when the loop must end (a serial line that hung up).
  bool ReadLink(Clock::time_point now);
  void Pump(Clock::time_point now);
  // One write or send of the link, whichever it is.
  ssize_t WriteLink(const char* data, size_t size);
  bool WriteSome();
  void Flood(Clock::time_point now);
  bool Flooding() const { return active_ && active_->flood_end; }
  void DropConnection();
  int WaitMs(Clock::time_point now) const;

  const Options& options_;
  Scale& scale_;
  bool serial_ = false;
  int signal_fd_ = -1;
  int listen_fd_ = -1;
  int link_fd_ = -1;
  Reassembler reassembler_;
  std::vector<Pending> pending_;  // sorted by due time, then arrival
  uint64_t next_seq_ = 0;
  std::optional<Active> active_;
  std::string out_buf_;
  Clock::time_point last_activity_;
};

}  // namespace sim
