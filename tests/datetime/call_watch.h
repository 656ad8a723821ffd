// What the tests of this folder share: the clock the library reads.
#pragma once

#include <ctime>

#include "call_fixture.h"
#include "platform/seam.h"

namespace nvx::test {

inline std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

// The calls read a clock of the test's own.
class ClockedCallTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    // 17 May 2024 09:30:15 at the first reading, a second later at each further one.
    platform::TestSeam().local_time = [this] {
      return Moment(2024, 5, 17, 9, 30, 15 + clock_readings++);
    };
  }

  int clock_readings = 0;
};

}  // namespace nvx::test
