/*
 * Converts between logical bytes and the nibble characters on the wire. Frames go out through
 * FrameWriter, which carries the position and the running sum from one write to the next; Finish
 * has to be the last call, since it turns that sum into the checksum. Replies are read from a
 * fixed buffer through ByteAt, which gives zeros for unreadable characters instead of failing.
 * Rejecting a malformed frame is therefore left to CheckFrameSum, and the field getters do not
 * repeat its tests.
 */
#include "link/frame_codec.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace nvx::link {

namespace {

constexpr uint8_t kNibbleBase = 0x30;

uint8_t NibbleAt(const ReplyBuffer& buffer, int32_t pos) {
  if (pos < 0 || static_cast<std::size_t>(pos) >= buffer.size()) return 0;
  const uint8_t c = buffer[static_cast<std::size_t>(pos)];
  // Without the test a control character would wrap: ETX, 0x03 - 0x30, would read as 211.
  return c < kNibbleBase ? 0 : static_cast<uint8_t>(c - kNibbleBase);
}

// The characters '2' and '<' (0x32, 0x3C) give 2 and 12, so the byte is 0x2C.
uint8_t ByteAt(const ReplyBuffer& buffer, int32_t pos) {
  return static_cast<uint8_t>((NibbleAt(buffer, pos) << 4) + NibbleAt(buffer, pos + 1));
}

bool IsNibbleChar(uint8_t c) { return c >= kNibbleBase; }

}  // namespace

// Pos moves only after both stores, so a throw from at() leaves it unchanged, though the first
// character may already be written.
void PutByte(int32_t& pos, uint8_t b, std::vector<uint8_t>& buffer) {
  buffer.at(static_cast<std::size_t>(pos)) = static_cast<uint8_t>(kNibbleBase + (b >> 4));
  buffer.at(static_cast<std::size_t>(pos) + 1) = static_cast<uint8_t>(kNibbleBase + (b & 0x0F));
  pos += 2;
}

// Holds a raw pointer into the vector, which must outlive the writer and must not be resized while
// the frame is being built.
FrameWriter::FrameWriter(std::vector<uint8_t>& buffer)
    : data_(buffer.data()), size_(buffer.size()) {
  if (size_ == 0) throw std::out_of_range("no room for a frame");
  data_[0] = static_cast<uint8_t>(kStx);
}

// The subtraction cannot wrap: pos_ starts at 1 in a non-empty buffer, and every write is preceded
// by a room check.
void FrameWriter::Reserve(std::size_t count) const {
  if (size_ - pos_ < 2 * count) throw std::out_of_range("the frame does not fit its buffer");
}

void FrameWriter::Word(uint16_t w) {
  // Room for both bytes is checked first, so a throw never leaves half a word in the frame.
  Reserve(2);
  Put(static_cast<uint8_t>(w >> 8));
  Put(static_cast<uint8_t>(w & 0xFF));
}

// The eight bytes fill characters 1 to 16: the command lands at 9, the index at 11 and 13, the
// count at 15.
void FrameWriter::Head(uint8_t header, uint8_t station, uint8_t command, uint16_t index,
                       uint8_t count) {
  Reserve(8);
  Put(header);
  Put(header);
  Put(station);
  Put(station);
  Put(command);
  Put(static_cast<uint8_t>(index >> 8));
  Put(static_cast<uint8_t>(index & 0xFF));
  Put(count);
}

void FrameWriter::Bytes(const uint8_t* bytes, std::size_t count) {
  Reserve(count);
  // Locals, not members: the stores through a byte pointer would make the
  // compiler reload the members after each one.
  uint8_t* out = data_ + pos_;
  // Summed in 32 bits and cut to 8 at the end; 256 divides 2^32, so even a wrap keeps the low byte
  // right.
  uint32_t sum = sum_;
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(out + 2 * i, kNibblePairs.chars[bytes[i]], 2);
    sum += bytes[i];
  }
  pos_ += 2 * count;
  sum_ = static_cast<uint8_t>(sum);
}

int32_t FrameWriter::Finish() {
  if (size_ - pos_ < 3) throw std::out_of_range("the frame does not fit its buffer");
  // The complement is taken before Put adds this byte to sum_, so it covers only the bytes before
  // it. A sum of 0x2C sends 0xD3, the characters "=3".
  Put(static_cast<uint8_t>(~sum_));
  data_[pos_] = static_cast<uint8_t>(kEtx);
  // pos_ still points at ETX, hence the + 1: a short frame has ETX at 19 and length 20.
  return static_cast<int32_t>(pos_ + 1);
}

void BuildShortFrame(uint8_t header, uint8_t station, uint8_t command, uint8_t count,
                     uint16_t index, std::vector<uint8_t>& buffer, int32_t& length) {
  FrameWriter frame(buffer);
  frame.Head(header, station, command, index, count);
  length = frame.Finish();
}

std::string FrameText(const std::vector<uint8_t>& buffer, int32_t length) {
  const auto n = std::min(static_cast<std::size_t>(std::max(length, 0)), buffer.size());
  return std::string(reinterpret_cast<const char*>(buffer.data()), n);
}

uint8_t FrameCommand(const std::string& frame_text) {
  constexpr std::size_t kAt = 9;  // STX, then four logical bytes of two characters each
  if (frame_text.size() < kAt + 2) return 0;
  const auto nibble = [&](std::size_t p) {
    const auto c = static_cast<uint8_t>(frame_text[p]);
    return c < kNibbleBase ? 0 : c - kNibbleBase;
  };
  return static_cast<uint8_t>((nibble(kAt) << 4) + nibble(kAt + 1));
}

int32_t TextToBuffer(const std::string& text, uint8_t* buffer, std::size_t size) {
  // Clearing the whole buffer keeps the tail of a longer, earlier reply from being read as part of
  // this one.
  std::memset(buffer, 0, size);
  const std::size_t n = std::min(size, text.size());
  std::memcpy(buffer, text.data(), n);
  return static_cast<int32_t>(n);
}

int32_t ReplyToBuffer(const std::string& text, ReplyBuffer& buffer) {
  return TextToBuffer(text, buffer.data(), buffer.size());
}

void GetByte(int32_t& pos, uint8_t& b, const ReplyBuffer& buffer) {
  b = ByteAt(buffer, pos);
  pos += 2;
}

bool CheckFrameSum(const ReplyBuffer& buffer, int32_t length) {
  const auto len = static_cast<std::size_t>(std::clamp<int32_t>(length, 0, kReplyBufferSize));
  if (len == 0 || buffer[0] != static_cast<uint8_t>(kStx)) return false;
  auto etx_at = [&](std::size_t p) { return p < len && buffer[p] == static_cast<uint8_t>(kEtx); };
  uint8_t sum = 0;
  std::size_t p = 1;
  // The pair directly before an ETX is the checksum, so the loop stops there and leaves it out of
  // the sum. An ETX at an even position falls inside a pair and fails the nibble test.
  while (!etx_at(p + 2)) {
    if (p + 1 >= len) return false;
    if (!IsNibbleChar(buffer[p]) || !IsNibbleChar(buffer[p + 1])) return false;
    sum = static_cast<uint8_t>(sum + ByteAt(buffer, static_cast<int32_t>(p)));
    p += 2;
  }
  if (!IsNibbleChar(buffer[p]) || !IsNibbleChar(buffer[p + 1])) return false;
  return static_cast<uint8_t>(~sum) == ByteAt(buffer, static_cast<int32_t>(p));
}

// Pos advances past all count bytes, however much is trimmed from the result.
std::string GetTextField(int32_t& pos, int32_t count, const ReplyBuffer& buffer) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b = 0;
    GetByte(pos, b, buffer);
    text.push_back(static_cast<char>(b));
  }
  auto blank = [](char c) { return static_cast<uint8_t>(c) <= 0x20; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  // In an all-blank text first is the end and last the beginning, so the range would be reversed;
  // the comparison turns that into an empty text.
  return first < last ? std::string(first, last) : std::string();
}

int32_t ChecksumPosition(const ReplyBuffer& reply) {
  if (reply[0] != static_cast<uint8_t>(kStx)) return -1;
  // As the checksum test reads it: the frame ends at its first ETX at an odd position.
  for (std::size_t p = 3; p < reply.size(); p += 2) {
    if (reply[p] == static_cast<uint8_t>(kEtx)) return static_cast<int32_t>(p) - 2;
  }
  return -1;
}

// With the checksum at 33 the frame carries (33 - 17) / 2 = 8 characters; at 17 it carries none. A
// buffer without a frame gives -1, which the clamp also turns into none.
std::string GetVersionText(const ReplyBuffer& buffer) {
  constexpr int32_t kTextAt = 17;  // logical byte 9
  // Only the bytes before the checksum: a reply without its text has none.
  const int32_t carried = std::clamp((ChecksumPosition(buffer) - kTextAt) / 2, 0, 8);
  int32_t pos = kTextAt;
  return GetTextField(pos, carried, buffer);
}

// Zero is also what an empty buffer yields, so the value alone does not prove acceptance.
uint8_t GetReplyStatus(const ReplyBuffer& buffer) { return ByteAt(buffer, 9); }

uint16_t GetReplyIndex(const ReplyBuffer& buffer) {
  return static_cast<uint16_t>((ByteAt(buffer, 11) << 8) | ByteAt(buffer, 13));
}

uint8_t GetReplyCount(const ReplyBuffer& buffer) { return ByteAt(buffer, 15); }

std::string SubStrOrEmpty(const std::string& text, int32_t start, int32_t count) {
  if (start < 1 || count < 0) return {};
  // From "ABCDE", start 4 and count 2 need 5 characters and give "DE"; count 3 needs 6 and gives
  // nothing.
  if (text.size() < static_cast<std::size_t>(start) + static_cast<std::size_t>(count) - 1)
    return {};
  return text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count));
}

}  // namespace nvx::link
