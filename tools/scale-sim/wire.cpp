/*
 * Converts between logical bytes, framed nibble characters and readable hex. Outgoing bodies gain
 * a checksum before being framed; incoming characters are first gathered into whole frames, whose
 * contents can then be turned back into bytes. Decoding leaves the checksum as the last byte and
 * does not verify it.
 */
#include "wire.h"

namespace sim {

uint8_t Checksum(const Bytes& bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n && i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  // Bytes 01 02 sum to 03, giving FC; an empty range gives FF.
  return static_cast<uint8_t>(~sum);
}

std::string EncodeRaw(const Bytes& bytes) {
  std::string out;
  out.reserve(2 * bytes.size() + 2);
  out.push_back(kStx);
  for (uint8_t b : bytes) {
    // Nibbles map to '0' through '?', so FC becomes "?<" and data can never collide with STX or
    // ETX.
    out.push_back(static_cast<char>('0' + (b >> 4)));
    out.push_back(static_cast<char>('0' + (b & 0x0F)));
  }
  out.push_back(kEtx);
  return out;
}

std::string EncodeFrame(const Bytes& body, int sum_offset) {
  Bytes all = body;
  // The cast wraps modulo 256: checksum FF with offset 1 is sent as 00.
  all.push_back(static_cast<uint8_t>(Checksum(body, body.size()) + sum_offset));
  return EncodeRaw(all);
}

std::optional<Bytes> DecodeNibbles(std::string_view chars) {
  if (chars.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(chars.size() / 2);
  for (size_t i = 0; i < chars.size(); i += 2) {
    const int hi = static_cast<unsigned char>(chars[i]) - '0';
    const int lo = static_cast<unsigned char>(chars[i + 1]) - '0';
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return std::nullopt;
    out.push_back(static_cast<uint8_t>((hi << 4) | lo));
  }
  return out;
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::string Hex(std::string_view chars) { return Hex(Bytes(chars.begin(), chars.end())); }

std::optional<Bytes> ParseHex(std::string_view text) {
  Bytes out;
  // Holds the high digit until its partner arrives, or -1; spaces may even split a pair, so "A B"
  // reads as AB.
  int pending = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<uint8_t>((pending << 4) | v));
      pending = -1;
    }
  }
  if (pending >= 0) return std::nullopt;
  return out;
}

void Reassembler::Feed(std::string_view data,
                       const std::function<void(const std::string&)>& on_frame) {
  for (char c : data) {
    if (c == kStx) {
      inside_ = true;
      chars_.clear();
    } else if (!inside_) {
      continue;
    } else if (c == kEtx) {
      inside_ = false;
      // Taking the frame out first leaves the state ready for the next STX and lets on_frame call
      // Reset without destroying its argument.
      const std::string frame = std::move(chars_);
      chars_.clear();
      on_frame(frame);
    } else if (chars_.size() >= kMaxChars) {
      // The rest of an overlong frame is ignored until another STX; exactly kMaxChars characters
      // followed by ETX still pass.
      inside_ = false;
      chars_.clear();
    } else {
      chars_.push_back(c);
    }
  }
}

void Reassembler::Reset() {
  inside_ = false;
  chars_.clear();
}

}  // namespace sim
