// PLU downloads, all PLU 0x11 and add PLU 0x1B. A record has one of the four
// sizes of the PLU formats (56, 58, 120, 124 bytes) and ends with its own
// checksum, the complement of the 8-bit sum of its other bytes. A frame with a
// record of another size is answered with status 2, one with a bad record
// checksum with status 4; neither is stored. The rest is what every data
// download does (closing frame included).
#include "handlers.h"

namespace sim {
namespace {

constexpr size_t kPluSizes[] = {56, 58, 120, 124};

bool PluSize(size_t size) {
  for (size_t s : kPluSizes) {
    if (s == size) return true;
  }
  return false;
}

}  // namespace

Reply HandlePlu(const Command& command, ScaleState& state) {
  const Bytes& payload = command.payload;
  if (command.count != 0 && !payload.empty()) {
    const size_t size = payload.size() / command.count;
    if (payload.size() % command.count != 0 || !PluSize(size)) {
      return Echo(command, ReplyLengthError);
    }
    for (size_t at = 0; at < payload.size(); at += size) {
      const Bytes record(payload.begin() + static_cast<std::ptrdiff_t>(at),
                         payload.begin() + static_cast<std::ptrdiff_t>(at + size));
      if (Checksum(record, size - 1) != record.back()) {
        return Echo(command, ReplyRecordChecksumError);
      }
    }
  }
  return HandleData(command, state);
}

}  // namespace sim
