// The frame: STX, logical bytes each sent as two nibble characters ('0' + nibble,
// high nibble first), ETX. The last logical byte is the checksum, the complement
// of the 8-bit sum of the bytes before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nvx::link {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr std::size_t kReplyBufferSize = 10001;
constexpr int32_t kShortFrameLength = 20;

using ReplyBuffer = std::array<uint8_t, kReplyBufferSize>;

// The two nibble characters of every byte value.
struct NibblePairs {
  uint8_t chars[256][2];
};
constexpr NibblePairs MakeNibblePairs() {
  NibblePairs pairs{};
  for (int b = 0; b < 256; ++b) {
    pairs.chars[b][0] = static_cast<uint8_t>('0' + (b >> 4));
    pairs.chars[b][1] = static_cast<uint8_t>('0' + (b & 0x0F));
  }
  return pairs;
}
inline constexpr NibblePairs kNibblePairs = MakeNibblePairs();

// What every command frame of a call begins with: the header byte and the
// station byte, each twice, then the command.
struct FrameHead {
  uint8_t header;
  uint8_t station;
  uint8_t command;
};

// Writes B as two nibble characters at Pos; Pos advances by 2.
void PutByte(int32_t& pos, uint8_t b, std::vector<uint8_t>& buffer);

// Writes a frame into a buffer: STX, then logical bytes summed as they go, then
// the checksum and ETX. Every frame builder writes through it. A frame that does
// not fit the buffer throws std::out_of_range.
class FrameWriter {
 public:
  explicit FrameWriter(std::vector<uint8_t>& buffer);
  void Byte(uint8_t b) {
    Reserve(1);
    Put(b);
  }
  void Word(uint16_t w);  // most significant byte first
  // The head of every command frame: header twice, station twice, command, index, count.
  void Head(uint8_t header, uint8_t station, uint8_t command, uint16_t index, uint8_t count);
  // Writes `count` bytes; the room for all of them is checked once, up front.
  void Bytes(const uint8_t* bytes, std::size_t count);
  // Writes the checksum and ETX; returns the frame's length in characters.
  int32_t Finish();

 private:
  void Reserve(std::size_t count) const;  // room for `count` logical bytes
  void Put(uint8_t b) {
    std::memcpy(data_ + pos_, kNibblePairs.chars[b], 2);
    pos_ += 2;
    sum_ = static_cast<uint8_t>(sum_ + b);
  }

  uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 1;
  uint8_t sum_ = 0;
};

// Header twice, station twice, command, index, count, checksum: 20 characters.
// The count comes before the index in the arguments; the frame carries the index first.
void BuildShortFrame(uint8_t header, uint8_t station, uint8_t command, uint8_t count,
                     uint16_t index, std::vector<uint8_t>& buffer, int32_t& length);

// The frame as it goes out: the first `length` bytes of the buffer it was built
// in, each taken as one character.
std::string FrameText(const std::vector<uint8_t>& buffer, int32_t length);

// The command of a frame text (its logical byte 5); 0 for a text too short to carry one.
uint8_t FrameCommand(const std::string& frame_text);

// Zero-fills the buffer and copies in at most its size of the text; returns the count copied.
int32_t TextToBuffer(const std::string& text, uint8_t* buffer, std::size_t size);
int32_t ReplyToBuffer(const std::string& text, ReplyBuffer& buffer);

// Reads the logical byte at Pos; Pos advances by 2. A character below '0', or a
// position past the buffer, reads as the nibble 0.
void GetByte(int32_t& pos, uint8_t& b, const ReplyBuffer& buffer);

// True when the first `length` characters of the buffer are a frame with a right checksum.
bool CheckFrameSum(const ReplyBuffer& buffer, int32_t length);

// Count logical bytes from Pos as characters, with bytes of 0x20 and below trimmed from both ends.
std::string GetTextField(int32_t& pos, int32_t count, const ReplyBuffer& buffer);
// The character position of a reply's checksum: its payload ends just before
// it. -1 when the buffer holds no frame.
int32_t ChecksumPosition(const ReplyBuffer& reply);
// Logical bytes 9 to 16 of the reply as a text, trimmed: of those, only the
// ones that the frame carries before its checksum.
std::string GetVersionText(const ReplyBuffer& buffer);
uint8_t GetReplyStatus(const ReplyBuffer& buffer);
uint16_t GetReplyIndex(const ReplyBuffer& buffer);
uint8_t GetReplyCount(const ReplyBuffer& buffer);

// Count characters from the 1-based Start; the empty text when Text is too short.
std::string SubStrOrEmpty(const std::string& text, int32_t start, int32_t count);

}  // namespace nvx::link
