// DownDateTime end to end against the simulator, over loopback TCP and a pty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "call_watch.h"
#include "link/link_state.h"
#include "norvatelix.h"
#include "platform/seam.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// 17 May 2024 09:30:15, the fixture's first clock reading.
constexpr const char* kTcpFrame = "00 00 01 01 1A 00 00 00 20 24 05 11 09 1E 0F 53";
// Scale 2 changes the two 01 bytes to 02, so the sum of the first fifteen bytes rises from 0xAC to
// 0xAE. The last byte is the complement of that sum's low byte and falls from 0x53 to 0x51.
constexpr const char* kScale2Frame = "00 00 02 02 1A 00 00 00 20 24 05 11 09 1E 0F 51";
constexpr const char* kDecoded = "2024-05-17 09:30:15";

using Strings = std::vector<std::string>;

class DownDateTimeTest : public ClockedCallTest {};

// Over TCP a refused frame goes out at most three times: one refusal gives two frames and 0,
// endless refusal gives three frames and -3. A closed connection ends the call after one frame,
// since there is no link left to retry on.
TEST_F(DownDateTimeTest, TcpOutcomes) {
  const Strings accepted = {"progress: 正在发送日期", "hide", "message: 传送日期成功", "close"};
  const Strings failed = {"progress: 正在发送日期", "hide", "message: 传送日期失败", "close"};
  const struct {
    const char* what;
    const char* address;
    Strings sim_args;
    int32_t result;
    size_t frames;
    Strings ui;
  } cases[] = {
      {"accepted", "127.6.0.1", {}, 0, 1, accepted},
      // The same text again: the time is that of the one building, not read anew.
      {"refused once, then accepted", "127.6.0.2", {"--fault", "refuse:count=1"}, 0, 2, accepted},
      {"refused three times", "127.6.0.3", {"--fault", "refuse"}, -3, 3, failed},
      {"checksum errors: the status message at each attempt",
       "127.6.0.4",
       {"--fault", "refuse:status=1"},
       -3,
       3,
       {"progress: 正在发送日期", "message: 校验和错", "message: 校验和错", "message: 校验和错",
        "hide", "message: 传送日期失败", "close"}},
      {"the scale closes the connection", "127.6.0.5", {"--fault", "close"}, -3, 1, failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The events and the count of clock readings add up across calls, so both start afresh for
    // each case.
    ui.clear();
    clock_readings = 0;
    SimProcess sim = SimProcess::Tcp(c.address, c.sim_args);
    // The scale number passed is 7, yet the expected frame carries 01: over TCP the number does
    // not reach the frame.
    EXPECT_EQ(DownDateTime(0, 7, c.address, 0, 1), c.result);
    // The simulator keeps its own log, so the test waits for the expected number of lines before
    // comparing. A missing line ends the whole test, the remaining cases included.
    ASSERT_TRUE(sim.WaitForLogLines(c.frames));
    EXPECT_EQ(sim.LogLines(), Strings(c.frames, kTcpFrame));
    EXPECT_EQ(clock_readings, 1);
    EXPECT_EQ(ui.events, c.ui);
    const SimStore::Command stored = sim.Store().Of(sim::CmdDateTime);
    // A refused command must leave no trace in the store. An accepted one counts once, even when a
    // refusal came before it.
    EXPECT_EQ(stored.decoded, c.result == 0 ? kDecoded : "");
    EXPECT_EQ(stored.accepted, c.result == 0 ? 1u : 0u);
  }
}

TEST_F(DownDateTimeTest, UnansweredProbe) {
  int echoes = 0;
  platform::TestSeam().ping = [&](const std::string& ip) {
    EXPECT_EQ(ip, "127.6.1.1");
    ++echoes;
    return false;
  };
  // A scale does run at this address, so the empty log below shows that the failed probe stopped
  // the call, not the lack of a listener.
  SimProcess sim = SimProcess::Tcp("127.6.1.1");
  EXPECT_EQ(DownDateTime(0, 1, "127.6.1.1", 0, 1), -1);
  EXPECT_EQ(echoes, 3);
  EXPECT_EQ(ui.events, Strings{"message: 网络不通"});
  EXPECT_TRUE(sim.LogLines().empty());
  EXPECT_EQ(clock_readings, 0);
}

TEST_F(DownDateTimeTest, LinkThatDoesNotOpenReadsNoClock) {
  // Nothing listens on this address.
  EXPECT_EQ(DownDateTime(0, 1, "127.6.2.1", 0, 1), -2);
  EXPECT_EQ(ui.events, Strings{"message: 打开socket失败"});

  ui.clear();
  // With no address the call uses the serial port, here COM9, and this variable points that port
  // at a device that does not exist. It is removed after the call so that it does not outlive the
  // test.
  setenv("NORVATELIX_COM9", "/nonexistent/tty", 1);
  EXPECT_EQ(DownDateTime(0, 1, nullptr, 9, 1), -2);
  unsetenv("NORVATELIX_COM9");
  EXPECT_EQ(ui.events, Strings{"message: 与秤通讯失败"});
  EXPECT_EQ(clock_readings, 0);
}

TEST_F(DownDateTimeTest, SerialLinkCarriesTheScaleNumberAndTriesOnce) {
  {
    // The block ends this simulator before the next one starts on the same COM4.
    SimProcess sim = SimProcess::Serial(4);
    EXPECT_EQ(DownDateTime(0, 2, nullptr, 4, 1), 0);
    EXPECT_EQ(sim.LogLines(), Strings{kScale2Frame});
    EXPECT_EQ(ui.events,
              (Strings{"progress: 正在发送日期", "hide", "message: 传送日期成功", "close"}));
    EXPECT_EQ(sim.Store().Of(sim::CmdDateTime).decoded, kDecoded);
    // The serial link leaves a buffer of 256 characters, far smaller than the 10000 that the frame
    // tests use by default.
    EXPECT_EQ(link::Link().FrameBuffer.size(), 256u);
  }
  ui.clear();
  clock_readings = 0;
  {
    // A refusal over serial is final: one frame in the log and -3, where TCP would send three.
    SimProcess sim = SimProcess::Serial(4, {"--fault", "refuse"});
    EXPECT_EQ(DownDateTime(0, 2, nullptr, 4, 1), -3);
    EXPECT_EQ(sim.LogLines(), Strings{kScale2Frame});
    EXPECT_EQ(ui.events,
              (Strings{"progress: 正在发送日期", "hide", "message: 传送日期失败", "close"}));
  }
}

TEST_F(DownDateTimeTest, AsksNoVersionAndKeepsWhatTheProcessKnows) {
  link::LinkState& s = link::Link();
  // Recognisable values in the state that the whole process shares; a version query that stored
  // its answer would overwrite them.
  s.ScaleKind = "d";
  s.ScaleVersion = 201;
  // A scale that would refuse the version command still gets its clock set.
  SimProcess sim = SimProcess::Tcp("127.6.4.1", {"--refuse-version"});
  EXPECT_EQ(DownDateTime(0, 1, "127.6.4.1", 0, 0), 0);
  // A single line in the log proves that no version query went out ahead of the date frame.
  EXPECT_EQ(sim.LogLines(), Strings{kTcpFrame});
  EXPECT_EQ(s.ScaleKind, "d");
  EXPECT_EQ(s.ScaleVersion, 201);
}

TEST_F(DownDateTimeTest, OnlyShowMsgOneShowsAnything) {
  SimProcess sim = SimProcess::Tcp("127.6.5.1", {"--fault", "refuse:count=1"});
  for (int32_t show : {0, 2, -1}) {
    EXPECT_EQ(DownDateTime(0, 1, "127.6.5.1", 0, show), 0) << show;
    // Nothing listens on .99, so this call fails; failures must stay as quiet as successes for
    // these values.
    EXPECT_EQ(DownDateTime(0, 1, "127.6.5.99", 0, show), -2) << show;
  }
  EXPECT_TRUE(ui.events.empty());
}

TEST_F(DownDateTimeTest, RealClockThroughTheSharedLibrary) {
  in_process = false;
  SimProcess sim = SimProcess::Tcp("127.6.6.1");
  // Fixed-width fields with the largest unit first make text order equal time order. The text
  // takes 19 characters and its terminator, well within the 32.
  auto now_text = [] {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text);
  };
  // The child process reads the real clock at some moment between these two readings, so the test
  // checks a range instead of one exact second.
  const std::string before = now_text();
  int status = 0;
  const std::string out = RunCommand(std::string(NVX_HOST_PATH) + " --library " + NVX_LIBRARY_PATH +
                                         " DownDateTime 0 1 127.6.6.1 0 1",
                                     &status);
  const std::string after = now_text();
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("progress: 正在发送日期"), std::string::npos) << out;
  EXPECT_NE(out.find("message: 传送日期成功"), std::string::npos) << out;
  // The host prints the call's result on a line of its own; the newlines keep a 0 inside other
  // text from matching.
  EXPECT_NE(out.find("\n0\n"), std::string::npos) << out;
  // The scale's clock now reads the computer's local time of the call: the
  // texts sort as the moments do.
  const std::string decoded = sim.Store().Of(sim::CmdDateTime).decoded;
  EXPECT_LE(before, decoded);
  EXPECT_LE(decoded, after);
}

}  // namespace
}  // namespace nvx::test
