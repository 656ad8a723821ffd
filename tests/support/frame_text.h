// Frame text from logical bytes, checksum appended: an encoder of the tests'
// own, so the library's frames are checked against something it did not write.
#pragma once

#include <string>
#include <vector>

namespace nvx::test {

inline std::string FrameOf(const std::vector<int>& bytes) {
  std::string text(1, '\x02');
  unsigned sum = 0;
  auto put = [&text](int b) {
    text.push_back(static_cast<char>('0' + ((b >> 4) & 0xF)));
    text.push_back(static_cast<char>('0' + (b & 0xF)));
  };
  for (int b : bytes) {
    put(b);
    sum += static_cast<unsigned>(b);
  }
  put(static_cast<int>(~sum & 0xFF));
  text.push_back('\x03');
  return text;
}

}  // namespace nvx::test
