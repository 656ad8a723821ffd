// The frame that hands the scale the password guarding the clearing of its
// records.
#pragma once

#include <cstdint>
#include <vector>

namespace nvx::records {

// Writes the 30 characters of the frame from position 0 of `buffer`; `length`
// receives 30. The password travels least significant byte first (two's
// complement when negative).
void BuildClearPasswordFrame(uint8_t header, uint8_t station, uint8_t command, int32_t password,
                             std::vector<uint8_t>& buffer, int32_t& length);

}  // namespace nvx::records
