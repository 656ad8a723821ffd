// The simulator's side of the two commands: it sets its clock or password only
// from a frame whose bytes make sense, so a wrong frame of the library shows.
#include <gtest/gtest.h>

#include "raw_link.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// The rows build on each other: a refused row expects the moment left by the last accepted one, so
// their order matters. Status 5 answers a value that cannot be, status 2 a payload of the wrong
// length. The year is read as packed decimal and the rest as binary, so 0x17 is day 23.
TEST(SimClock, DecodesOnlyMomentsThatExist) {
  const struct {
    const char* what;
    Bytes payload;
    int status;
    const char* decoded;  // what the store then holds
  } cases[] = {
      {"a plain moment", {0x20, 0x24, 5, 17, 9, 30, 15}, 0, "2024-05-17 09:30:15"},
      {"29 February of a leap year", {0x20, 0x24, 2, 29, 23, 59, 59}, 0, "2024-02-29 23:59:59"},
      {"29 February of 2100, no leap year", {0x21, 0x00, 2, 29, 0, 0, 0}, 5, "2024-02-29 23:59:59"},
      {"a BCD day (0x17) is day 23", {0x20, 0x24, 5, 0x17, 0, 0, 0}, 0, "2024-05-23 00:00:00"},
      {"a year nibble that is no digit", {0x20, 0x2A, 5, 17, 0, 0, 0}, 5, "2024-05-23 00:00:00"},
      {"month 13", {0x20, 0x24, 13, 1, 0, 0, 0}, 5, "2024-05-23 00:00:00"},
      {"minute 60", {0x20, 0x24, 1, 1, 0, 60, 0}, 5, "2024-05-23 00:00:00"},
      {"a byte short", {0x20, 0x24, 5, 17, 9, 30}, 2, "2024-05-23 00:00:00"},
  };
  // One simulator serves all rows, because a new one would lose the stored moment that the refused
  // rows look for.
  SimProcess sim = SimProcess::Tcp("127.6.20.1");
  RawLink link = RawLink::Tcp("127.6.20.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(link, Command(1, sim::CmdDateTime, 0, 0, c.payload)), c.status);
    EXPECT_EQ(sim.Store().Of(sim::CmdDateTime).decoded, c.decoded);
  }
}

// The bytes 40 E2 01 00 make 0x0001E240, which is 123456, and FE FF FF FF make -2. Both refused
// rows must still find that -2 in the store.
TEST(SimClock, DecodesThePasswordLeastSignificantByteFirst) {
  const struct {
    const char* what;
    Bytes payload;
    int status;
    const char* decoded;
  } cases[] = {
      {"positive", {0x01, 0x40, 0xE2, 0x01, 0x00}, 0, "123456"},
      {"negative", {0x01, 0xFE, 0xFF, 0xFF, 0xFF}, 0, "-2"},
      {"no leading 0x01", {0x02, 0x40, 0xE2, 0x01, 0x00}, 5, "-2"},
      {"a byte too many", {0x01, 0x40, 0xE2, 0x01, 0x00, 0x00}, 2, "-2"},
  };
  SimProcess sim = SimProcess::Tcp("127.6.20.2");
  RawLink link = RawLink::Tcp("127.6.20.2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The status alone would not show a refused payload that was stored anyway, so the store is
    // read after every exchange.
    EXPECT_EQ(Exchange(link, Command(1, sim::CmdClearPassword, 0, 0, c.payload)), c.status);
    EXPECT_EQ(sim.Store().Of(sim::CmdClearPassword).decoded, c.decoded);
  }
}

}  // namespace
}  // namespace nvx::test
