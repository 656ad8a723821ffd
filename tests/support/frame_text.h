// Frame text from logical bytes: an encoder of the tests' own, so the
// library's frames are checked against something it did not write.
#pragma once

#include <string>
#include <vector>

namespace nvx::test {

// STX, two characters '0' + nibble for each byte, ETX.
inline std::string FrameAsGiven(const std::vector<int>& bytes) {
  std::string text(1, '\x02');
  for (int b : bytes) {
    text.push_back(static_cast<char>('0' + ((b >> 4) & 0xF)));
    text.push_back(static_cast<char>('0' + (b & 0xF)));
  }
  text.push_back('\x03');
  return text;
}

// The same with the checksum (the complement of the bytes' sum) appended.
inline std::string FrameOf(std::vector<int> bytes) {
  unsigned sum = 0;
  for (int b : bytes) sum += static_cast<unsigned>(b);
  bytes.push_back(static_cast<int>(~sum & 0xFF));
  return FrameAsGiven(bytes);
}

}  // namespace nvx::test
