// Downclearrecord end to end against the simulator, over loopback TCP and a pty.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "norvatelix.h"
#include "platform/seam.h"
#include "sim_process.h"

namespace nvx {
namespace {

using test::SimProcess;

// The last byte makes the low byte of the whole sum FF: 01+01+30+01+01 is 34 hex, and FF minus 34
// is CB. The pair 01 01 after the two zeros stays the same over TCP even when a test passes scale
// number 7.
constexpr const char* kTcpFrame = "00 00 01 01 30 00 01 01 CB";

class ClearRecordsTest : public test::CallTest {
 protected:
  // Counts over the raw event list, which also holds the progress and message entries, so a test
  // can ask for exactly one close or for none.
  int Closes() const {
    return static_cast<int>(std::count(ui.events.begin(), ui.events.end(), test::kClose));
  }
};

TEST_F(ClearRecordsTest, TcpOutcomes) {
  // frames is the number of attempts the scale must log. A refusal is retried up to three times,
  // so count=2 leaves the third attempt to succeed. A reply 3300 ms late misses the 3000 ms wait,
  // so the second attempt gets the answer. A connection closed by the scale ends the call after
  // one frame.
  const struct {
    const char* what;
    const char* address;
    std::vector<std::string> sim_args;
    int32_t result;
    size_t frames;
    const char* message;
  } cases[] = {
      {"accepted", "127.2.0.1", {}, 0, 1, "发送清记录命令成功"},
      {"refused twice, then accepted",
       "127.2.0.2",
       {"--fault", "refuse:count=2"},
       0,
       3,
       "发送清记录命令成功"},
      {"refused three times", "127.2.0.3", {"--fault", "refuse"}, -3, 3, "发送清记录命令失败"},
      {"checksum errors", "127.2.0.4", {"--fault", "refuse:status=1"}, -3, 3, "发送清记录命令失败"},
      {"late reply, then answered",
       "127.2.0.5",
       {"--fault", "late:ms=3300,count=1"},
       0,
       2,
       "发送清记录命令成功"},
      {"connection closed by the scale",
       "127.2.0.6",
       {"--fault", "close"},
       -3,
       1,
       "发送清记录命令失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    SimProcess sim = SimProcess::Tcp(c.address, c.sim_args);
    EXPECT_EQ(Downclearrecord(0, 7, c.address, 0, 1, 0), c.result);
    // The simulator is a process of its own, so its log is waited for before it is compared. The
    // comparison below then also catches a frame too many.
    ASSERT_TRUE(sim.WaitForLogLines(c.frames));
    EXPECT_EQ(sim.LogLines(), std::vector<std::string>(c.frames, kTcpFrame));
    EXPECT_EQ(ui.Progress(), std::vector<std::string>{"正在发送清记录命令"});
    // back() on an empty vector is undefined, so an empty list has to end the test here. Only the
    // last message is compared, which leaves room for others before it.
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back(), c.message);
    EXPECT_EQ(Closes(), 1);
  }
}

TEST_F(ClearRecordsTest, SilentScaleGivesUpAfterThreeAttempts) {
  SimProcess sim = SimProcess::Tcp("127.2.1.1", {"--fault", "silent"});
  // RUSAGE_SELF covers this process alone, so the simulator's own CPU time stays out of the
  // figure.
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(Downclearrecord(0, 1, "127.2.1.1", 0, 1, 0), -3);
  getrusage(RUSAGE_SELF, &after);
  // Seconds and microseconds join into milliseconds: 2 s and 500000 us give 2500.0.
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  const double cpu =
      ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
  // The CPU time is recorded and printed but has no limit here; the test passes or fails on the
  // result, the three frames and the single message.
  RecordProperty("cpu_ms_for_9s_of_waiting", std::to_string(cpu));
  std::printf("CPU time of three 3000 ms waits: %.1f ms\n", cpu);
  EXPECT_EQ(sim.LogLines().size(), 3u);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"发送清记录命令失败"});
}

// Both kinds of link return -2, and only the message tells them apart. The fourth argument picks
// the link: 0 means TCP, while -1 and 9 go to the serial side, even with an address given. No
// progress text appears, since the link has to open first.
TEST_F(ClearRecordsTest, LinkThatDoesNotOpen) {
  // Nothing listens on this address.
  EXPECT_EQ(Downclearrecord(0, 1, "127.2.2.1", 0, 1, 0), -2);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"打开socket失败"});
  EXPECT_TRUE(ui.Progress().empty());

  ui.clear();
  EXPECT_EQ(Downclearrecord(0, 1, "127.2.2.1", -1, 1, 0), -2);  // COM-1
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"与秤通讯失败"});

  ui.clear();
  // The variable points port 9 at a path that does not exist, so opening it must fail. It is
  // removed after the call so that later tests in this process do not inherit it.
  setenv("NORVATELIX_COM9", "/nonexistent/tty", 1);
  EXPECT_EQ(Downclearrecord(0, 1, nullptr, 9, 1, 0), -2);
  unsetenv("NORVATELIX_COM9");
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"与秤通讯失败"});
}

// The address as Windows reads its text: 001 is octal 1, and white space may
// end it. The echo and the connection both reach the scale on 127.201.1.1.
TEST_F(ClearRecordsTest, AddressTextsAsWindowsReadsThem) {
  SimProcess sim = SimProcess::Tcp("127.201.1.1");
  for (const char* text : {"127.201.001.001", "127.201.1.1 "}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    ui.clear();
    EXPECT_EQ(Downclearrecord(0, 1, text, 0, 1, 0), 0);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"发送清记录命令成功"});
  }
  // One simulator serves both texts and its log keeps growing, so two frames show that each
  // spelling reached the same listener.
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>(2, kTcpFrame));
}

TEST_F(ClearRecordsTest, UnansweredProbe) {
  int echoes = 0;
  // The replacement probe holds a reference to the local counter, so it must not be called once
  // this test has returned.
  platform::TestSeam().ping = [&](const std::string& ip) {
    EXPECT_EQ(ip, "127.2.3.1");
    ++echoes;
    return false;
  };
  SimProcess sim = SimProcess::Tcp("127.2.3.1");
  EXPECT_EQ(Downclearrecord(0, 1, "127.2.3.1", 0, 1, 0), -1);
  EXPECT_EQ(echoes, 3);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"网络不通"});
  EXPECT_TRUE(ui.Progress().empty());
  // The simulator is listening, so an empty log means that the failed probe alone kept the frame
  // from being sent.
  EXPECT_TRUE(sim.LogLines().empty());
}

TEST_F(ClearRecordsTest, SerialLinkCarriesTheScaleNumber) {
  SimProcess sim = SimProcess::Serial(3);
  EXPECT_EQ(Downclearrecord(0, 2, nullptr, 3, 1, 0), 0);
  // Over the serial link the pair after the zeros follows the scale number, here 02 02. The sum
  // grows by two to 36 hex, so the last byte drops from CB to C9.
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>{"00 00 02 02 30 00 01 01 C9"});
  EXPECT_EQ(ui.Progress(), std::vector<std::string>{"正在清记录命令"});
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"发送清记录命令成功"});
}

TEST_F(ClearRecordsTest, SerialLinkTriesThreeTimes) {
  SimProcess sim = SimProcess::Serial(4, {"--fault", "refuse:count=2"});
  EXPECT_EQ(Downclearrecord(0, 2, nullptr, 4, 0, 0), 0);
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>(3, "00 00 02 02 30 00 01 01 C9"));
}

TEST_F(ClearRecordsTest, OnlyShowMsgOneShowsAnything) {
  SimProcess sim = SimProcess::Tcp("127.2.4.1", {"--fault", "refuse:count=1"});
  // The single refusal falls on the first call, so a retry is covered too. The recorder is not
  // cleared between the calls, so the checks after the loop cover all six, successes and failures
  // alike.
  for (int32_t show : {0, 2, -1}) {
    EXPECT_EQ(Downclearrecord(0, 1, "127.2.4.1", 0, show, 0), 0) << show;
    EXPECT_EQ(Downclearrecord(0, 1, "127.2.4.99", 0, show, 0), -2) << show;
  }
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_TRUE(ui.Progress().empty());
  EXPECT_EQ(Closes(), 0);
}

TEST_F(ClearRecordsTest, ThroughTheSharedLibraryAndTheExampleHost) {
  in_process = false;
  SimProcess sim = SimProcess::Tcp("127.2.5.1");
  int status = 0;
  const std::string out =
      test::RunCommand(std::string(NVX_HOST_PATH) + " --show-fpu --library " + NVX_LIBRARY_PATH +
                           " Downclearrecord 0 1 127.2.5.1 0 1 0",
                       &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("progress: 正在发送清记录命令"), std::string::npos) << out;
  EXPECT_NE(out.find("message: 发送清记录命令成功"), std::string::npos) << out;
  // The result must stand on a line of its own, because a bare 0 would also match inside other
  // output such as 0x137f.
  EXPECT_NE(out.find("\n0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("fpu 0x137f"), std::string::npos) << out;
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>{kTcpFrame});
}

}  // namespace
}  // namespace nvx
