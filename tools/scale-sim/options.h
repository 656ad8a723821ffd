// The command line of scale-sim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faults.h"
#include "wire.h"

namespace sim {

struct Options {
  std::string tcp_address;  // listen here, or
  std::string serial_path;  // talk on this device
  uint16_t port = 1688;

  // The answer to the version command. After parsing, `kind` is the kind that
  // the host learns from it, whichever option gave the text: the first
  // character of the trimmed text, "x" for an empty text or a refused command.
  std::string kind = "a";
  std::string version = "100";
  bool exact_version = false;  // version_text holds the 8 bytes
  Bytes version_text;
  bool refuse_version = false;
  bool silent_version = false;

  std::string log_path;
  std::string store_path;
  std::string ready_path;
  std::string upload_path;
  bool upload_endless = false;  // every upload block full, whatever its index
  int idle_exit_ms = 30000;     // 0: never
  std::vector<FaultRule> faults;

  // The 8 bytes of the version text.
  Bytes VersionBytes() const;
};

enum class ParseOutcome { kRun, kHelp, kError };

ParseOutcome ParseOptions(int argc, char** argv, Options* options, std::string* error);

extern const char kHelpText[];

}  // namespace sim
