// Frames and logical bytes as text, by code of the tests' own: an encoder and
// a decoder that the library did not write, so that its frames are checked
// against something independent of it, and the hex text of the simulator's
// frame log and store.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nvx::test {

using Bytes = std::vector<uint8_t>;

// "0A FF": upper case, single spaces.
inline std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

// Hex digits in pairs, spaces ignored; throws std::invalid_argument otherwise.
inline Bytes FromHex(const std::string& text) {
  Bytes out;
  int pending = -1;
  for (char c : text) {
    if (c == ' ') continue;
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else {
      throw std::invalid_argument("not hex: " + text);
    }
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<uint8_t>((pending << 4) | v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd number of hex digits: " + text);
  return out;
}

// The complement of the bytes' sum.
template <typename Container>
uint8_t Checksum(const Container& bytes) {
  unsigned sum = 0;
  for (auto b : bytes) sum += static_cast<unsigned>(b);
  return static_cast<uint8_t>(~sum & 0xFF);
}

inline Bytes WithSum(Bytes bytes) {
  bytes.push_back(Checksum(bytes));
  return bytes;
}

// A command frame's logical bytes, checksum included: header 0, the station
// twice, the command, index, count and payload.
inline Bytes Command(uint8_t station, uint8_t cmd, uint16_t index, uint8_t count,
                     const Bytes& payload = {}) {
  Bytes body = {0,
                0,
                station,
                station,
                cmd,
                static_cast<uint8_t>(index >> 8),
                static_cast<uint8_t>(index & 0xFF),
                count};
  body.insert(body.end(), payload.begin(), payload.end());
  return WithSum(body);
}

// STX, two characters '0' + nibble for each byte, ETX: the bytes as given, so
// that a golden checksum among them is checked rather than recomputed.
template <typename Container = Bytes>
std::string FrameAsGiven(const Container& bytes) {
  std::string text(1, '\x02');
  for (auto b : bytes) {
    text.push_back(static_cast<char>('0' + ((b >> 4) & 0xF)));
    text.push_back(static_cast<char>('0' + (b & 0xF)));
  }
  text.push_back('\x03');
  return text;
}

// The same with the checksum appended.
template <typename Container = Bytes>
std::string FrameOf(Container bytes) {
  const uint8_t sum = Checksum(bytes);
  bytes.push_back(sum);
  return FrameAsGiven(bytes);
}

// The logical bytes of the first STX..ETX frame in `text`; throws when there is
// none or it is no clean nibble text.
inline Bytes Decode(const std::string& text) {
  const size_t stx = text.find('\x02');
  const size_t etx = text.find('\x03', stx == std::string::npos ? 0 : stx);
  if (stx == std::string::npos || etx == std::string::npos) {
    throw std::runtime_error("no frame in '" + text + "'");
  }
  const std::string chars = text.substr(stx + 1, etx - stx - 1);
  if (chars.size() % 2 != 0) throw std::runtime_error("odd frame '" + chars + "'");
  Bytes out;
  for (size_t i = 0; i < chars.size(); i += 2) {
    const int hi = chars[i] - '0';
    const int lo = chars[i + 1] - '0';
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15)
      throw std::runtime_error("not nibbles '" + chars + "'");
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

// True when the last byte is the checksum of the others.
inline bool SumOk(const Bytes& frame) {
  if (frame.empty()) return false;
  return Checksum(Bytes(frame.begin(), frame.end() - 1)) == frame.back();
}

}  // namespace nvx::test
