// Address texts as Windows' inet_addr reads them, on every system, so that one
// host file of scale addresses works with both builds of the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nvx::platform {

// inet_addr's answer for a text it cannot read; "255.255.255.255" gives it too.
constexpr uint32_t kAddressNone = 0xFFFFFFFF;

// The IPv4 address that inet_addr reads from `text`, its first byte in the top
// eight bits. One to four parts split by '.', each decimal, octal after a
// leading 0, or hexadecimal after 0x or 0X; each part before the last is one
// byte, the last fills the bytes that remain (a.b.c: c is 16 bits). The last
// part ends the text, or a white-space character follows it and then anything.
// The empty text gives kAddressNone, a text of one space 0.
uint32_t InetAddr(const std::string& text);

// The address that an echo or a connection to the scale named by `text` goes
// to. None for a text that inet_addr cannot read, which it does not tell from
// the broadcast address 255.255.255.255, and for 0.0.0.0, which names no peer:
// Windows' connect refuses it, Linux would take it for this computer.
std::optional<uint32_t> ScaleAddress(const std::string& text);

}  // namespace nvx::platform
