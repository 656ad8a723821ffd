#include "records/datetime_frame.h"

#include <ctime>

#include "link/frame_codec.h"
#include "platform/platform.h"

namespace nvx::records {

namespace {

// 2024 -> 0x2024: one decimal digit per nibble, thousands first.
uint16_t PackYear(unsigned year) {
  const unsigned d1 = year / 1000;
  const unsigned d2 = (year % 1000) / 100;
  const unsigned d3 = (year % 100) / 10;
  const unsigned d4 = year % 10;
  return static_cast<uint16_t>(d1 * 4096 + d2 * 256 + d3 * 16 + d4);
}

}  // namespace

void BuildDateTimeFrame(uint8_t header, uint8_t station, uint8_t command,
                        std::vector<uint8_t>& buffer, int32_t& length) {
  // One reading, so that the fields cannot straddle a change of second or day.
  const std::tm now = platform::LocalTime();

  link::FrameWriter frame(buffer);
  frame.Head(header, station, command, 0, 0);  // no index, no count
  frame.Word(PackYear(static_cast<unsigned>(now.tm_year + 1900)));
  frame.Byte(static_cast<uint8_t>(now.tm_mon + 1));
  frame.Byte(static_cast<uint8_t>(now.tm_mday));
  frame.Byte(static_cast<uint8_t>(now.tm_hour));
  frame.Byte(static_cast<uint8_t>(now.tm_min));
  frame.Byte(static_cast<uint8_t>(now.tm_sec));
  length = frame.Finish();
}

}  // namespace nvx::records
