// The frame that sets the scale's clock: header, station, command, a zero index
// and count, then the local date and time of the moment it is built.
#pragma once

#include <cstdint>
#include <vector>

namespace nvx::records {

// Reads the local wall-clock time once and writes the 34 characters of the
// frame from position 0 of `buffer`; `length` receives 34. The year travels as
// four packed decimal digits, month to second as plain binary bytes.
void BuildDateTimeFrame(uint8_t header, uint8_t station, uint8_t command,
                        std::vector<uint8_t>& buffer, int32_t& length);

}  // namespace nvx::records
