// Frame characters on the wire: STX, each logical byte as two nibble characters
// ('0' + nibble), ETX; the last logical byte is the checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;

// Complement of the 8-bit sum of bytes[0, n).
uint8_t Checksum(const Bytes& bytes, size_t n);

// STX, the nibble characters of `body` and of its checksum plus `sum_offset`
// (a wrong sum for a nonzero offset), ETX.
std::string EncodeFrame(const Bytes& body, int sum_offset = 0);
// STX, the nibble characters of `bytes` as they are, ETX.
std::string EncodeRaw(const Bytes& bytes);

// The logical bytes of the characters between STX and ETX; nothing when their
// number is odd or one of them is not a nibble character.
std::optional<Bytes> DecodeNibbles(std::string_view chars);

// "0A FF 10": upper case, separated by single spaces.
std::string Hex(const Bytes& bytes);
std::string Hex(std::string_view chars);

// Reads hex digits in pairs, ignoring spaces; nothing on an odd count or another character.
std::optional<Bytes> ParseHex(std::string_view text);

// Gathers frames from pieces as they arrive. Bytes outside STX..ETX are ignored;
// an STX inside a frame starts the frame again.
class Reassembler {
 public:
  // Calls on_frame with the characters between STX and ETX of each whole frame.
  void Feed(std::string_view data, const std::function<void(const std::string&)>& on_frame);
  void Reset();

 private:
  // Longer than any frame a host sends; a runaway frame is dropped.
  static constexpr size_t kMaxChars = 65536;
  bool inside_ = false;
  std::string chars_;
};

}  // namespace sim
