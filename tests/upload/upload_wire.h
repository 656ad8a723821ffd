// Sale and statistics records as a scale sends them, and the replies that carry
// them, built here byte by byte so the tests judge the decoders independently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_text.h"

namespace nvx::test::upload {

inline void Put(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A sale record of a kind "d" scale; the defaults are the worked example.
struct Sale {
  uint32_t number = 345;
  uint8_t mode = 0x05;
  uint8_t a = 3;
  uint16_t b = 7;
  uint32_t c = 101;
  uint32_t d = 125;
  uint32_t e = 375;
  uint16_t f = 250;
  uint16_t g = 9;
  uint8_t year = 16, month = 5, day = 17, hour = 9, minute = 30, second = 15;
  uint8_t h = 2;

  Bytes Wire() const {
    Bytes out;
    Put(out, number, 4);
    Put(out, mode, 1);
    Put(out, a, 1);
    Put(out, b, 2);
    Put(out, c, 4);
    Put(out, d, 4);
    Put(out, e, 4);
    Put(out, f, 2);
    Put(out, g, 2);
    for (uint8_t v : {year, month, day, hour, minute, second, h}) Put(out, v, 1);
    return out;
  }
};

struct Statistic {
  uint32_t k = 56;
  uint32_t unused = 0xDEADBEEF;
  uint32_t m = static_cast<uint32_t>(-250);

  Bytes Wire() const {
    Bytes out;
    Put(out, k, 4);
    Put(out, unused, 4);
    Put(out, m, 4);
    return out;
  }
};

template <typename Record>
Bytes Concat(const std::vector<Record>& records) {
  Bytes out;
  for (const Record& r : records) {
    const Bytes w = r.Wire();
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}

// The frame of an accepted reply to an upload request.
inline std::string UploadReplyText(uint16_t index, uint8_t count, const Bytes& payload) {
  Bytes bytes = {0, 0, 1, 1, 0};
  Put(bytes, index, 2);
  bytes.push_back(count);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return FrameOf(bytes);
}

}  // namespace nvx::test::upload
