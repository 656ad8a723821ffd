// Address texts as Windows' inet_addr reads them: one table of texts and results.
#include "platform/address_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nvx::test {
namespace {

using platform::InetAddr;
using platform::kAddressNone;
using platform::ScaleAddress;

std::string Dotted(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

constexpr const char* kNone = "none";

TEST(AddressTextTest, ReadsWhatInetAddrReads) {
  const struct {
    std::string text;
    const char* address;  // dotted, or kNone for kAddressNone
  } cases[] = {
      // Four parts, each decimal, octal after a leading 0, or hexadecimal.
      {"127.0.0.1", "127.0.0.1"},
      {"127.201.001.001", "127.201.1.1"},
      {"010.0.0.1", "8.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"0x7f.0.0.1", "127.0.0.1"},
      {"0X7F.0xA.0x0b.0xC", "127.10.11.12"},
      {"00.000.0x0.0", "0.0.0.0"},
      // Fewer parts: the last fills the bytes that remain.
      {"127.1", "127.0.0.1"},
      {"127.0.1", "127.0.0.1"},
      {"10.1.65535", "10.1.255.255"},
      {"1.0xffffff", "1.255.255.255"},
      {"2130706433", "127.0.0.1"},
      {"0x7F000001", "127.0.0.1"},
      {"017700000001", "127.0.0.1"},
      {"0", "0.0.0.0"},
      // White space may follow the last part, and then anything.
      {"127.201.1.1 ", "127.201.1.1"},
      {"127.0.0.1\t", "127.0.0.1"},
      {"127.0.0.1\r\n", "127.0.0.1"},
      {"127.0.0.1\v\f", "127.0.0.1"},
      {"127.0.0.1 junk", "127.0.0.1"},
      {"127.1 .5", "127.0.0.1"},
      // The empty text and one space, as documented.
      {"", kNone},
      {" ", "0.0.0.0"},
      {"  ", kNone},
      // The broadcast address reads as the failure it cannot be told from.
      {"255.255.255.255", kNone},
      {"0xffffffff", kNone},
      {"255.16777215", kNone},
      {"255.255.255.254", "255.255.255.254"},
      // Not addresses.
      {" 127.0.0.1", kNone},
      {"\t127.0.0.1", kNone},
      {"127.0.0.1.", kNone},
      {"127..0.1", kNone},
      {".127.0.0.1", kNone},
      {"127.0.0.1.5", kNone},
      {"127.0.0.256", kNone},
      {"256.0.0.1", kNone},
      {"127.0.65536", kNone},
      {"1.16777216", kNone},
      {"4294967296", kNone},
      {"99999999999999999999", kNone},
      {"08.1.1.1", kNone},
      {"0129.0.0.1", kNone},
      {"0x", kNone},
      {"0x.1.1.1", kNone},
      {"0xg.1.1.1", kNone},
      {"127.0.0.1x", kNone},
      {"127.0.0.0x1f", "127.0.0.31"},
      {"127.0.0.1,", kNone},
      {"127.0.0.1\x80", kNone},
      {"-1", kNone},
      {"+1.0.0.1", kNone},
      {"1e2", kNone},
      {"localhost", kNone},
      {"::1", kNone},
      {std::string("127.0.0.1\0junk", 14), kNone},
  };
  for (const auto& c : cases) {
    const uint32_t address = InetAddr(c.text);
    EXPECT_EQ(address == kAddressNone ? std::string(kNone) : Dotted(address), c.address)
        << "'" << c.text << "'";
  }
}

// No echo and no connection goes to the broadcast address, nor to 0.0.0.0.
TEST(AddressTextTest, ScaleAddressRefusesWhatNamesNoScale) {
  for (const std::string text : {"", " ", "0", "0.0.0.0", "255.255.255.255", "0xffffffff", "x"}) {
    EXPECT_FALSE(ScaleAddress(text).has_value()) << "'" << text << "'";
  }
  EXPECT_EQ(ScaleAddress("127.201.001.001"), 0x7FC90101u);
  EXPECT_EQ(ScaleAddress("127.201.1.1 "), 0x7FC90101u);
  EXPECT_EQ(ScaleAddress("0.0.0.1"), 1u);
}

}  // namespace
}  // namespace nvx::test
