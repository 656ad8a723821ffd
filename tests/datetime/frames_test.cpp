/*
 * Checks the frame builders for the date and clear-password commands byte for byte, without a link
 * or a simulator. Small helpers call a builder on a zeroed buffer and return the text cut to the
 * length it reports, which is then compared with golden bytes. The date builder takes its time
 * from the platform seam, so those tests set the seam's clock before building; the password
 * builder gets its value as an argument.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "call_watch.h"
#include "frame_text.h"
#include "link/link_state.h"
#include "platform/seam.h"
#include "records/datetime_frame.h"
#include "records/password_frame.h"

namespace nvx::records {
namespace {

using test::FrameAsGiven;  // golden checksums given, so checked rather than recomputed
using test::Moment;

struct BuiltFrame {
  std::string text;
  int32_t length;
};

// The builder reports its length through the last argument. Only that many characters are copied,
// so the unused zeros of the buffer never enter the comparison.
BuiltFrame DateTimeFrame(uint8_t station, std::size_t buffer_size = 10000) {
  std::vector<uint8_t> buffer(buffer_size, 0);
  int32_t length = 0;
  BuildDateTimeFrame(0, station, link::CmdDateTime, buffer, length);
  return {std::string(buffer.begin(), buffer.begin() + length), length};
}

BuiltFrame PasswordFrame(uint8_t station, int32_t password) {
  std::vector<uint8_t> buffer(10000, 0);
  int32_t length = 0;
  BuildClearPasswordFrame(0, station, link::CmdClearPassword, password, buffer, length);
  return {std::string(buffer.begin(), buffer.begin() + length), length};
}

using DateTimeFrameTest = test::SeamTest;

// The last byte of each row is the complement of the low byte of the sum of the others. For 1
// January 2000 the sum is 0x46, which gives 0xB9.
TEST_F(DateTimeFrameTest, WorkedFrames) {
  const struct {
    const char* what;
    std::tm when;
    uint8_t station;
    std::vector<int> bytes;
  } cases[] = {
      {"17 May 2024 09:30:15 over TCP/IP: day and minute binary, year packed",
       Moment(2024, 5, 17, 9, 30, 15),
       1,
       {0x00, 0x00, 0x01, 0x01, 0x1A, 0x00, 0x00, 0x00, 0x20, 0x24, 0x05, 0x11, 0x09, 0x1E, 0x0F,
        0x53}},
      {"1 January 2000 midnight, serial scale 5",
       Moment(2000, 1, 1, 0, 0, 0),
       5,
       {0x00, 0x00, 0x05, 0x05, 0x1A, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
        0xB9}},
      {"31 December 1999 23:59:59",
       Moment(1999, 12, 31, 23, 59, 59),
       1,
       {0x00, 0x00, 0x01, 0x01, 0x1A, 0x00, 0x00, 0x00, 0x19, 0x99, 0x0C, 0x1F, 0x17, 0x3B, 0x3B,
        0x79}},
      {"28 February 2031 14:05:09, station 3",
       Moment(2031, 2, 28, 14, 5, 9),
       3,
       {0x00, 0x00, 0x03, 0x03, 0x1A, 0x00, 0x00, 0x00, 0x20, 0x31, 0x02, 0x1C, 0x0E, 0x05, 0x09,
        0x54}},
  };
  for (const auto& c : cases) {
    // The clock must be in place before the frame is built, because the builder reads it during
    // the call.
    platform::TestSeam().local_time = [when = c.when] { return when; };
    const BuiltFrame frame = DateTimeFrame(c.station);
    // Sixteen bytes as two hex digits each make 32 characters, plus one framing character at each
    // end.
    EXPECT_EQ(frame.length, 34) << c.what;
    EXPECT_EQ(frame.text, FrameAsGiven(c.bytes)) << c.what;
  }
}

TEST_F(DateTimeFrameTest, ReadsTheClockOnceAndFitsTheSerialBuffer) {
  // A clock that moves on at every reading: one frame must carry one moment.
  int readings = 0;
  // The first reading gives second 16 and a second one would give 17, so a builder that read the
  // clock per field would show up in both the count and the text.
  platform::TestSeam().local_time = [&readings] {
    ++readings;
    return Moment(2024, 5, 17, 9, 30, 15 + readings);
  };
  const BuiltFrame frame = DateTimeFrame(2, 256);
  EXPECT_EQ(readings, 1);
  EXPECT_EQ(frame.length, 34);
  // Byte n starts at character 1 + 2n, after the opening character; the seconds are byte 14, hence
  // 29.
  EXPECT_EQ(frame.text.substr(29, 2), "10");  // 0x10: second 16, from the one reading
}

// The four password bytes follow the 0x01, lowest first: 123456 is 0x0001E240 and goes out as 40
// E2 01 00. The extremes check that the sign bit survives and that the checksum keeps only the low
// byte of its sum.
TEST(ClearPasswordFrame, BytesLeastSignificantFirst) {
  const struct {
    const char* what;
    int32_t password;
    uint8_t station;
    std::vector<int> bytes;
  } cases[] = {
      {"zero",
       0,
       1,
       {0x00, 0x00, 0x01, 0x01, 0x1C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xE0}},
      {"255 leaves the upper bytes 0",
       255,
       1,
       {0x00, 0x00, 0x01, 0x01, 0x1C, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0xE1}},
      {"a large positive password",
       0x12345678,
       1,
       {0x00, 0x00, 0x01, 0x01, 0x1C, 0x00, 0x00, 0x00, 0x01, 0x78, 0x56, 0x34, 0x12, 0xCC}},
      {"negative: two's complement",
       -2,
       1,
       {0x00, 0x00, 0x01, 0x01, 0x1C, 0x00, 0x00, 0x00, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xE5}},
      {"the most negative password",
       INT32_MIN,
       1,
       {0x00, 0x00, 0x01, 0x01, 0x1C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x60}},
      {"serial scale 2",
       123456,
       2,
       {0x00, 0x00, 0x02, 0x02, 0x1C, 0x00, 0x00, 0x00, 0x01, 0x40, 0xE2, 0x01, 0x00, 0xBB}},
  };
  for (const auto& c : cases) {
    const BuiltFrame frame = PasswordFrame(c.station, c.password);
    // Fourteen bytes give 28 hex digits and two framing characters.
    EXPECT_EQ(frame.length, 30) << c.what;
    EXPECT_EQ(frame.text, FrameAsGiven(c.bytes)) << c.what;
  }
}

}  // namespace
}  // namespace nvx::records
