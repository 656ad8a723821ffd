// The date/time command sets the scale's clock; the clear-password command sets
// the password that guards the clearing of its records. Both carry their bytes
// in a frame with count 0. The store keeps the raw bytes and what the scale
// made of them; a test tool, so the password is shown in clear there.
#include <cstdio>
#include <string>

#include "handlers.h"

namespace sim {
namespace {

constexpr size_t kDateTimeBytes = 7;  // year (packed decimal, 2 bytes), month .. second
constexpr size_t kPasswordBytes = 5;  // 0x01, then the password least significant byte first

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The year from two bytes of packed decimal digits; false when a nibble is no digit.
bool UnpackYear(uint8_t high, uint8_t low, unsigned* year) {
  const unsigned digits[] = {static_cast<unsigned>(high >> 4), static_cast<unsigned>(high & 0xF),
                             static_cast<unsigned>(low >> 4), static_cast<unsigned>(low & 0xF)};
  unsigned y = 0;
  for (unsigned d : digits) {
    if (d > 9) return false;
    y = y * 10 + d;
  }
  *year = y;
  return true;
}

}  // namespace

Reply HandleDateTime(const Command& command, ScaleState& state) {
  const Bytes& p = command.payload;
  if (p.size() != kDateTimeBytes) return Echo(command, ReplyLengthError);
  unsigned year = 0;
  if (!UnpackYear(p[0], p[1], &year)) return Echo(command, ReplyFormatError);
  const unsigned month = p[2], day = p[3], hour = p[4], minute = p[5], second = p[6];
  // A scale cannot set its clock to a moment that does not exist.
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return Echo(command, ReplyFormatError);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute,
                second);
  state.store.PutPayload(command.code, p);
  state.store.PutDecoded(command.code, text);
  return Echo(command, ReplyOk);
}

Reply HandleClearPassword(const Command& command, ScaleState& state) {
  const Bytes& p = command.payload;
  if (p.size() != kPasswordBytes) return Echo(command, ReplyLengthError);
  if (p[0] != 0x01) return Echo(command, ReplyFormatError);
  const uint32_t bits = static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 |
                        static_cast<uint32_t>(p[3]) << 16 | static_cast<uint32_t>(p[4]) << 24;
  const int64_t password =
      bits >= 0x80000000u ? static_cast<int64_t>(bits) - 0x100000000LL : static_cast<int64_t>(bits);
  state.store.PutPayload(command.code, p);
  state.store.PutDecoded(command.code, std::to_string(password));
  return Echo(command, ReplyOk);
}

}  // namespace sim
