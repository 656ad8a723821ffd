#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "frame_text.h"
#include "link/frame_codec.h"

namespace nvx::link {
namespace {

std::string Encoded(const std::vector<uint8_t>& bytes) { return test::FrameOf(bytes); }

std::string Written(const std::vector<uint8_t>& buffer, int32_t length) {
  return std::string(buffer.begin(), buffer.begin() + length);
}

// A run of bytes written at once gives the frame that byte after byte gives.
TEST(FrameWriter, RunsAndSingleBytesWriteTheSameFrame) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));

  std::vector<uint8_t> one(2000, 0);
  FrameWriter single(one);
  for (uint8_t b : bytes) single.Byte(b);
  const int32_t single_length = single.Finish();

  std::vector<uint8_t> two(2000, 0);
  FrameWriter runs(two);
  runs.Bytes(bytes.data(), 3);  // runs of several lengths, one of none
  runs.Bytes(bytes.data() + 3, 0);
  runs.Bytes(bytes.data() + 3, 250);
  runs.Word(static_cast<uint16_t>(bytes[253] << 8 | bytes[254]));
  runs.Bytes(bytes.data() + 255, bytes.size() - 255);
  const int32_t runs_length = runs.Finish();

  EXPECT_EQ(Written(one, single_length), Encoded(bytes));
  EXPECT_EQ(Written(two, runs_length), Encoded(bytes));
}

// A frame of k logical bytes takes 2k + 4 characters (STX, the bytes, the
// checksum, ETX); in a smaller buffer every way of writing it throws (a write
// past the buffer would show under the address sanitizer).
TEST(FrameWriter, AFrameThatDoesNotFitThrows) {
  const std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0x01, 0x11, 0x00, 0x01, 0x01, 0xAB, 0xCD};
  const std::size_t need = 2 * bytes.size() + 4;
  enum class Way { kBytes, kByte, kRun };
  for (const Way way : {Way::kBytes, Way::kByte, Way::kRun}) {
    for (std::size_t size = 0; size <= need + 2; ++size) {
      std::vector<uint8_t> buffer(size, 0xEE);
      auto write = [&] {
        FrameWriter frame(buffer);
        if (way == Way::kBytes) {
          frame.Bytes(bytes.data(), bytes.size());
        } else if (way == Way::kByte) {
          for (uint8_t b : bytes) frame.Byte(b);
        } else {
          frame.Bytes(bytes.data(), 4);
          frame.Word(0x1100);
          for (std::size_t i = 6; i < bytes.size(); ++i) frame.Byte(bytes[i]);
        }
        return frame.Finish();
      };
      if (size < need) {
        EXPECT_THROW(write(), std::out_of_range) << "buffer of " << size;
      } else {
        ASSERT_EQ(write(), static_cast<int32_t>(need)) << "buffer of " << size;
        EXPECT_EQ(Written(buffer, static_cast<int32_t>(need)), Encoded(bytes));
      }
    }
  }
}

}  // namespace
}  // namespace nvx::link
