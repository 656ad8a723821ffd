/*
 * Turns fault specifications into rules and combines the rules that hit a frame into one plan.
 * ParseFault settles the kind first, because ApplyKey and ApplyFlag accept a key or flag only for
 * the kinds it suits, and then checks what the kind requires. PlanFaults relies on those checks
 * when it merges the rules that Hits lets through. Nothing is remembered between calls: the caller
 * supplies the frame number and the receipt count.
 */
#include "faults.h"

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "codes.h"
#include "wire.h"

namespace sim {
namespace {

std::optional<unsigned long> ParseNumber(const std::string& text, unsigned long max) {
  // strtoul would accept a sign and wrap "-1" to a huge value, so a leading sign is refused
  // beforehand.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  // Base 0 reads "0x30" and "48" as the same number, but also takes a leading zero as octal: "010"
  // is 8. Trailing characters, as in "12x", are caught through `end`.
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return std::nullopt;
  return v;
}

// Empty parts are kept, and empty text gives one empty part. So "silent:" yields an empty item,
// which ApplyFlag refuses, and a doubled comma is an error too.
std::vector<std::string> SplitOn(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

struct KindName {
  const char* name;
  FaultKind kind;
};
constexpr KindName kKinds[] = {
    {"refuse", FaultKind::kRefuse}, {"late", FaultKind::kLate},   {"silent", FaultKind::kSilent},
    {"split", FaultKind::kSplit},   {"stray", FaultKind::kStray}, {"trail", FaultKind::kTrail},
    {"badsum", FaultKind::kBadSum}, {"short", FaultKind::kShort}, {"close", FaultKind::kClose},
    {"again", FaultKind::kAgain},   {"ahead", FaultKind::kAhead}, {"flood", FaultKind::kFlood},
};

// Key and kind are matched together, so a key that belongs to another kind ends in the last branch
// as unknown. A repeated key overwrites the earlier value, except `sizes`, which appends. After a
// failure the rule may be half changed and must be discarded.
bool ApplyKey(FaultRule& rule, const std::string& key, const std::string& value,
              std::string* error) {
  auto bad = [&](const char* what) {
    *error = "bad value '" + value + "' for " + key + ": " + what;
    return false;
  };
  auto kind_is = [&rule](std::initializer_list<FaultKind> kinds) {
    for (FaultKind k : kinds) {
      if (rule.kind == k) return true;
    }
    return false;
  };
  using K = FaultKind;
  if (key == "cmd") {
    const auto v = ParseNumber(value, 0xFF);
    if (!v) return bad("a command code 0..0xFF");
    rule.cmd = static_cast<uint8_t>(*v);
  } else if (key == "frame") {
    // "5" sets both ends to 5 and "3-7" sets 3 and 7. For "3-" nothing follows the dash, so
    // frame_to is left alone, and its initial 0 means no upper end.
    const size_t dash = value.find('-');
    const auto from = ParseNumber(value.substr(0, dash), 0xFFFFFFFFul);
    if (!from || *from == 0) return bad("N, N-M or N- with N >= 1");
    rule.frame_from = static_cast<uint32_t>(*from);
    if (dash == std::string::npos) {
      rule.frame_to = rule.frame_from;
    } else if (dash + 1 < value.size()) {
      const auto to = ParseNumber(value.substr(dash + 1), 0xFFFFFFFFul);
      if (!to || *to < *from) return bad("N-M with M >= N");
      rule.frame_to = static_cast<uint32_t>(*to);
    }
  } else if (key == "count") {
    const auto v = ParseNumber(value, 0xFFFFFFFFul);
    if (!v || *v == 0) return bad("a count >= 1");
    rule.count = static_cast<uint32_t>(*v);
  } else if (key == "status" && kind_is({K::kRefuse, K::kAgain})) {
    const auto v = ParseNumber(value, 0xFF);
    if (!v) return bad("a status 0..255");
    rule.status = static_cast<int>(*v);
  } else if (key == "ms" && kind_is({K::kLate, K::kAgain, K::kFlood})) {
    const auto v = ParseNumber(value, 3600000);
    if (!v) return bad("milliseconds");
    rule.ms = static_cast<int>(*v);
  } else if (key == "bytes" && kind_is({K::kSplit, K::kShort})) {
    const auto v = ParseNumber(value, 1000000);
    // Zero is a valid length for `short`, but not a piece size for `split`.
    if (!v || (rule.kind == K::kSplit && *v == 0)) return bad("a byte count");
    rule.bytes = *v;
  } else if (key == "sizes" && rule.kind == K::kSplit) {
    for (const std::string& part : SplitOn(value, '+')) {
      const auto v = ParseNumber(part, 1000000);
      if (!v || *v == 0) return bad("sizes A+B+... each >= 1");
      rule.sizes.push_back(*v);
    }
  } else if (key == "gap" && kind_is({K::kSplit, K::kAhead})) {
    const auto v = ParseNumber(value, 60000);
    if (!v) return bad("milliseconds");
    rule.gap_ms = static_cast<int>(*v);
  } else if (key == "text" && kind_is({K::kStray, K::kTrail, K::kAhead})) {
    rule.text = value;
  } else if (key == "text" && rule.kind == K::kFlood) {
    // Junk that could start or end a frame would be no flood of junk.
    if (value.empty() || value.find_first_of(std::string{kStx, kEtx}) != std::string::npos) {
      return bad("some characters, no STX or ETX");
    }
    rule.text = value;
  } else if (key == "hex" && kind_is({K::kStray, K::kTrail, K::kAhead})) {
    const auto bytes = ParseHex(value);
    if (!bytes) return bad("hex digits in pairs");
    rule.text = std::string(bytes->begin(), bytes->end());
  } else {
    *error = "unknown key '" + key + "' for this fault";
    return false;
  }
  return true;
}

// A key without a value.
bool ApplyFlag(FaultRule& rule, const std::string& flag, std::string* error) {
  if (flag == "stx" && rule.kind == FaultKind::kFlood) {
    rule.stx = true;
    return true;
  }
  *error = "expected KEY=VALUE, got '" + flag + "'";
  return false;
}

// All conditions must hold, and one that was not given passes. A frame without a command code can
// therefore be hit only by rules without `cmd`. With count=2, receipts 1 and 2 of a frame are hit
// and the third is not.
bool Hits(const FaultRule& rule, std::optional<uint8_t> cmd, uint32_t frame_no, uint32_t receipt) {
  if (rule.cmd && (!cmd || *cmd != *rule.cmd)) return false;
  if (rule.frame_from != 0 && frame_no < rule.frame_from) return false;
  if (rule.frame_to != 0 && frame_no > rule.frame_to) return false;
  if (rule.count != 0 && receipt > rule.count) return false;
  return true;
}

}  // namespace

std::optional<FaultRule> ParseFault(std::string_view spec, std::string* error) {
  const size_t colon = spec.find(':');
  const std::string name(spec.substr(0, colon));
  FaultRule rule;
  bool known = false;
  for (const KindName& k : kKinds) {
    if (name == k.name) {
      rule.kind = k.kind;
      known = true;
    }
  }
  if (!known) {
    *error = "unknown fault '" + name + "'";
    return std::nullopt;
  }
  if (colon != std::string_view::npos) {
    for (const std::string& item : SplitOn(spec.substr(colon + 1), ',')) {
      // Splits at the first '=' only, so a value may contain more of them: "text=a=b" gives the
      // text "a=b". A comma always ends the item.
      const size_t eq = item.find('=');
      if (eq == std::string::npos) {
        if (!ApplyFlag(rule, item, error)) return std::nullopt;
        continue;
      }
      if (eq == 0) {
        *error = "expected KEY=VALUE, got '" + item + "'";
        return std::nullopt;
      }
      if (!ApplyKey(rule, item.substr(0, eq), item.substr(eq + 1), error)) return std::nullopt;
    }
  }
  // Covers both a missing ms and ms=0. PlanFaults dereferences ms for this kind without a test, so
  // this check must stay.
  if (rule.kind == FaultKind::kLate && rule.ms.value_or(0) == 0) {
    *error = "late needs ms=D";
    return std::nullopt;
  }
  if (rule.kind == FaultKind::kShort && !rule.bytes) {
    *error = "short needs bytes=N";
    return std::nullopt;
  }
  // An empty optional does not equal 0, so only an explicit ms=0 is refused; a missing ms passes
  // and PlanFaults puts in kFloodMs.
  if (rule.kind == FaultKind::kFlood && rule.ms == 0) {
    *error = "flood needs ms >= 1";
    return std::nullopt;
  }
  if (rule.kind == FaultKind::kSplit && !rule.bytes && rule.sizes.empty()) rule.bytes = 1;
  return rule;
}

// Rules are taken in the order of the vector. For most single-valued faults the first hit wins,
// switches stay on once set, and stray and trail texts are joined.
FaultPlan PlanFaults(const std::vector<FaultRule>& rules, std::optional<uint8_t> cmd,
                     uint32_t frame_no, uint32_t receipt) {
  FaultPlan plan;
  for (const FaultRule& rule : rules) {
    if (!Hits(rule, cmd, frame_no, receipt)) continue;
    switch (rule.kind) {
      case FaultKind::kRefuse:
        if (!plan.refuse_status) plan.refuse_status = rule.status.value_or(ReplyRefused);
        break;
      case FaultKind::kLate:
        // The longest delay counts, not the sum: 100 ms and 300 ms give 300.
        if (*rule.ms > plan.delay_ms) plan.delay_ms = *rule.ms;
        break;
      case FaultKind::kSilent:
        plan.silent = true;
        break;
      case FaultKind::kSplit:
        // ParseFault leaves every split rule with a non-zero piece size or a list, so finding
        // neither here means no split was taken yet. The gap is copied along with them, so it
        // stays with its own rule.
        if (plan.split_bytes == 0 && plan.split_sizes.empty()) {
          plan.split_bytes = rule.bytes.value_or(0);
          plan.split_sizes = rule.sizes;
          plan.gap_ms = rule.gap_ms;
        }
        break;
      case FaultKind::kStray:
        plan.stray += rule.text.value_or("@@");
        break;
      case FaultKind::kTrail:
        plan.trail += rule.text.value_or("@@");
        break;
      case FaultKind::kBadSum:
        plan.bad_sum = true;
        break;
      case FaultKind::kShort:
        // The optional is tested rather than its value, because 0 bytes is a real setting that a
        // later rule must not replace.
        if (!plan.short_bytes) plan.short_bytes = rule.bytes;
        break;
      case FaultKind::kClose:
        plan.close = true;
        break;
      case FaultKind::kAgain:
        if (!plan.again) plan.again = FaultPlan::Again{rule.ms.value_or(kAgainMs), rule.status};
        break;
      case FaultKind::kAhead:
        if (!plan.ahead) plan.ahead = FaultPlan::Ahead{rule.gap_ms, rule.text};
        break;
      case FaultKind::kFlood:
        if (!plan.flood) {
          plan.flood = FaultPlan::Flood{rule.ms.value_or(kFloodMs), rule.stx,
                                        rule.text.value_or(kFloodJunk)};
        }
        break;
    }
  }
  return plan;
}

}  // namespace sim
