// What the tests of this folder share: every message box and progress-window
// change of a call in order (see RecordUi), the clock the library reads, and
// the check that a call leaves nothing open.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "link/link_state.h"
#include "platform/seam.h"
#include "sim_process.h"
#include "ui_watch.h"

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

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::TestSeam() = {};
    platform::TestSeam().on_ui = RecordUi(ui);
    // 17 May 2024 09:30:15 at the first reading, a second later at each further one.
    platform::TestSeam().local_time = [this] {
      return Moment(2024, 5, 17, 9, 30, 15 + clock_readings++);
    };
    fds_before = OpenFdCount();
  }

  void TearDown() override {
    EXPECT_TRUE(NoneLeftOpen(fds_before));
    EXPECT_EQ(link::Link().ClientSocket, nullptr);
    EXPECT_EQ(link::Link().SerialPort, nullptr);
    platform::TestSeam() = {};
  }

  // The messages of the call, in order.
  std::vector<std::string> Messages() const { return Only(ui, "message: "); }

  std::vector<std::string> ui;
  int clock_readings = 0;
  int fds_before = 0;
};

// Runs a command line and returns what it wrote to stdout and stderr, with its exit status.
inline std::string RunCommand(const std::string& command, int* status) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return {};
  }
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  *status = pclose(pipe);
  return out;
}

}  // namespace nvx::test
