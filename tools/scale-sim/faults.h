// Fault triggers: ways in which the scale misbehaves on chosen frames.
//
//   --fault KIND[:KEY=VALUE,...]
//
// Keys every kind takes, to choose the frames it hits:
//   cmd=C      only frames with this command code (0x30, 48)
//   frame=N    only the N-th frame received (every receipt counts, from 1);
//              also N-M and N- for a range
//   count=K    only the first K receipts of each distinct frame (default: all)
// Kinds and their own keys:
//   refuse[:status=S]          answer status S (default 3); the frame is not executed
//   late:ms=D                  answer D ms later
//   silent                     never answer; the frame is not executed
//   split[:bytes=N][:sizes=A+B+..][,gap=MS]
//                              send the reply in pieces (N bytes each, or the sizes
//                              given, the rest as one last piece), MS apart (default 20)
//   stray[:text=T|hex=H]       bytes before the reply's STX (default "@@")
//   trail[:text=T|hex=H]       bytes after the reply's ETX (default "@@")
//   badsum                     the reply's checksum is one off
//   short:bytes=N              the reply keeps only its first N logical bytes before
//                              a (right) checksum; N = 0 leaves STX "??" ETX
//   close                      close the connection instead of answering (TCP; on a
//                              serial line the same as silent); not executed
//   again[:ms=D][,status=S]    a second, clean reply D ms (default 20) after the
//                              first is out, with status S (default: the first's);
//                              the frame is executed when either carries status 0
//   ahead[:gap=MS][,text=T|hex=H]
//                              a malformed frame first, as a write of its own: the
//                              reply with its checksum one off, or STX T ETX; the
//                              reply MS later (default 20)
//   flood[:ms=D][,stx][,text=T]
//                              instead of answering, junk as fast as the link takes
//                              it for D ms (default 3500): T repeated (default
//                              "@A..Z[\]^_", never STX or ETX), with stx after one
//                              STX; not executed
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class FaultKind {
  kRefuse,
  kLate,
  kSilent,
  kSplit,
  kStray,
  kTrail,
  kBadSum,
  kShort,
  kClose,
  kAgain,
  kAhead,
  kFlood
};

// The junk of a flood without text=.
inline constexpr char kFloodJunk[] = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
// ms= when a rule gives none: the gap before a second reply, and how long a flood lasts.
inline constexpr int kAgainMs = 20;
inline constexpr int kFloodMs = 3500;
// gap_ms= when a rule gives none: between pieces, and after a frame sent ahead.
inline constexpr int kGapMs = 20;

struct FaultRule {
  FaultKind kind = FaultKind::kRefuse;
  std::optional<uint8_t> cmd;
  uint32_t frame_from = 0;  // 0: any frame
  uint32_t frame_to = 0;    // 0: no upper end
  uint32_t count = 0;       // 0: every receipt
  std::optional<int> status;
  std::optional<int> ms;
  std::optional<size_t> bytes;
  std::vector<size_t> sizes;
  int gap_ms = kGapMs;
  std::optional<std::string> text;
  bool stx = false;
};

// The rule, or nothing with *error set.
std::optional<FaultRule> ParseFault(std::string_view spec, std::string* error);

// What the faults that hit one frame do to its answer, all rules combined.
struct FaultPlan {
  struct Again {
    int ms = kAgainMs;
    std::optional<int> status;  // none: the first reply's
  };
  struct Ahead {
    int gap_ms = kGapMs;
    std::optional<std::string> text;  // none: the reply with a wrong checksum
  };
  struct Flood {
    int ms = kFloodMs;
    bool stx = false;
    std::string junk;
  };

  std::optional<int> refuse_status;  // the first refuse rule that hits
  bool silent = false;
  bool close = false;
  int delay_ms = 0;  // the longest delay
  bool bad_sum = false;
  std::optional<size_t> short_bytes;
  size_t split_bytes = 0;
  std::vector<size_t> split_sizes;
  int gap_ms = kGapMs;
  std::string stray;
  std::string trail;
  std::optional<Again> again;  // the first of each that hits
  std::optional<Ahead> ahead;
  std::optional<Flood> flood;
};

// `cmd` is absent for a frame too short to carry one; `receipt` counts the
// receipts of this very frame, from 1.
FaultPlan PlanFaults(const std::vector<FaultRule>& rules, std::optional<uint8_t> cmd,
                     uint32_t frame_no, uint32_t receipt);

}  // namespace sim
