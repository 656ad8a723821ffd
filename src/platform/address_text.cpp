#include "platform/address_text.h"

namespace nvx::platform {

namespace {

constexpr int kMaxParts = 4;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// White space as the C library's isspace sees it in the "C" locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of `c` as a digit of `base`, or -1.
int DigitValue(char c, int base) {
  int value = -1;
  if (IsDecimalDigit(c)) {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

}  // namespace

uint32_t InetAddr(const std::string& text) {
  // A text with a byte 0 inside is not one C text.
  if (text.find('\0') != std::string::npos) return kAddressNone;
  if (text == " ") return 0;  // documented so, unlike any other text without digits

  uint32_t parts[kMaxParts] = {};
  int count = 0;
  std::size_t at = 0;
  for (;;) {
    if (at == text.size() || !IsDecimalDigit(text[at])) return kAddressNone;
    int base = 10;
    if (text[at] == '0') {
      base = 8;
      ++at;
      if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
        base = 16;
        ++at;
        if (at == text.size() || DigitValue(text[at], base) < 0) return kAddressNone;
      }
    }
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
      const int digit = DigitValue(text[at], base);
      if (digit < 0) break;
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
      if (value > kAddressNone) return kAddressNone;
    }
    parts[count++] = static_cast<uint32_t>(value);
    if (at < text.size() && text[at] == '.') {
      if (count == kMaxParts) return kAddressNone;
      ++at;
      continue;
    }
    if (at < text.size() && !IsSpace(text[at])) return kAddressNone;
    break;  // the end of the text, or white space and whatever follows it
  }

  uint32_t address = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 0xFF) return kAddressNone;
    address |= parts[i] << (24 - 8 * i);
  }
  const uint32_t last = parts[count - 1];
  const uint32_t room = kAddressNone >> (8 * (count - 1));
  if (last > room) return kAddressNone;
  return address | last;
}

std::optional<uint32_t> ScaleAddress(const std::string& text) {
  const uint32_t address = InetAddr(text);
  if (address == kAddressNone || address == 0) return std::nullopt;
  return address;
}

}  // namespace nvx::platform
