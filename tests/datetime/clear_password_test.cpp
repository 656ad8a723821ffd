// Downclearrecordpass end to end against the simulator, over loopback TCP and a pty.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "call_watch.h"
#include "link/link_state.h"
#include "norvatelix.h"
#include "platform/seam.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

constexpr const char* kTcpVersion = "00 00 01 01 2C 00 01 01 CF";
// The password travels as four bytes, lowest first: 123456 is 0001E240 hex, hence 40 E2 01 00. The
// last byte again brings the sum to FF: the other bytes add up to 142 hex, whose low byte 42
// leaves BD.
constexpr const char* kTcpPassword123456 = "00 00 01 01 1C 00 00 00 01 40 E2 01 00 BD";

using Strings = std::vector<std::string>;

class DownClearPasswordTest : public ClockedCallTest {
 protected:
  // No text the call showed holds the password.
  void ExpectNotShown(const std::string& password) {
    // Searches inside each text, so a password embedded in a longer message is found as well. Pass
    // one whose digits cannot turn up in the texts by chance.
    for (const std::string& e : ui.events) EXPECT_EQ(e.find(password), std::string::npos) << e;
  }
};

TEST_F(DownClearPasswordTest, TcpPasswords) {
  // The values reach both ends of int32_t and both signs. Negative ones go out in two's
  // complement: -1 is FF FF FF FF and INT32_MIN is 00 00 00 80. The decoded column requires the
  // scale to read the sign back.
  const struct {
    int32_t password;
    const char* frame;
    const char* decoded;
  } cases[] = {
      {0, "00 00 01 01 1C 00 00 00 01 00 00 00 00 E0", "0"},
      {255, "00 00 01 01 1C 00 00 00 01 FF 00 00 00 E1", "255"},
      {123456, kTcpPassword123456, "123456"},
      {INT32_MAX, "00 00 01 01 1C 00 00 00 01 FF FF FF 7F 64", "2147483647"},
      {-1, "00 00 01 01 1C 00 00 00 01 FF FF FF FF E4", "-1"},
      {INT32_MIN, "00 00 01 01 1C 00 00 00 01 00 00 00 80 60", "-2147483648"},
  };
  SimProcess sim = SimProcess::Tcp("127.6.10.1", {"--kind", "d", "--version", "201"});
  // One simulator serves all cases and its log is never reset, so this marks where the current
  // call's lines begin.
  size_t frames = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    ui.clear();
    // The station bytes are 01 01 whatever ScaleNo is.
    EXPECT_EQ(Downclearrecordpass(0, 7, "127.6.10.1", 0, 1, 1, c.password), 0);
    const Strings log = sim.LogLines();
    // Each call adds the version query and then the password: the first case takes the log from 0
    // to 2 lines, the sixth from 10 to 12. The assertion also guards the two index reads below.
    ASSERT_EQ(log.size(), frames + 2);
    EXPECT_EQ(log[frames], kTcpVersion);
    EXPECT_EQ(log[frames + 1], c.frame);
    frames = log.size();
    EXPECT_EQ(sim.Store().Of(sim::CmdClearPassword).decoded, c.decoded);
    EXPECT_EQ(ui.events, (Strings{"progress: 正在发送清记录密码", "hide",
                                  "message: 发送清记录密码成功", "close"}));
    // The version query leaves its answer in the process-wide link state, which must match the
    // kind and version the simulator was started with.
    EXPECT_EQ(link::Link().ScaleKind, "d");
    EXPECT_EQ(link::Link().ScaleVersion, 201);
  }
}

TEST_F(DownClearPasswordTest, NoFunctionWithoutQueryVersion) {
  SimProcess sim = SimProcess::Tcp("127.6.11.1");
  for (int32_t query_version : {0, -1, INT32_MIN}) {
    ui.clear();
    EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.11.1", 0, 1, query_version, 5), -6);
    EXPECT_EQ(ui.events, Strings{"message: 此秤没有清楚记录密码功能!"});
  }
  // A scale was listening all along, so the empty log shows that the calls gave up before sending
  // even the version query.
  EXPECT_TRUE(sim.LogLines().empty());

  // The probe comes first.
  ui.clear();
  // With both reasons to fail present, -1 instead of -6 shows which check runs first.
  platform::TestSeam().ping = [](const std::string&) { return false; };
  EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.11.1", 0, 1, 0, 5), -1);
  EXPECT_EQ(ui.events, Strings{"message: 网络不通"});
  // Takes the failing probe out again, so that it cannot decide the result of the call that
  // follows.
  platform::TestSeam().ping = nullptr;

  // Over the serial link nothing is opened either.
  ui.clear();
  // This port cannot be opened, so an attempt to open it would end in a link failure; -6 shows
  // that none was made.
  setenv("NORVATELIX_COM9", "/nonexistent/tty", 1);
  EXPECT_EQ(Downclearrecordpass(0, 1, nullptr, 9, 1, 0, 5), -6);
  unsetenv("NORVATELIX_COM9");
  EXPECT_EQ(ui.events, Strings{"message: 此秤没有清楚记录密码功能!"});
}

TEST_F(DownClearPasswordTest, RefusedVersionCommandStillGetsThePassword) {
  link::LinkState& s = link::Link();
  // The state is filled beforehand to show what a refused query changes: the kind turns from d
  // into x, while the version keeps its old 201.
  s.ScaleKind = "d";
  s.ScaleVersion = 201;
  SimProcess sim = SimProcess::Tcp("127.6.12.1", {"--refuse-version"});
  EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.12.1", 0, 1, 1, 123456), 0);
  EXPECT_EQ(sim.LogLines(), (Strings{kTcpVersion, kTcpPassword123456}));
  EXPECT_EQ(sim.Store().Of(sim::CmdClearPassword).decoded, "123456");
  EXPECT_EQ(s.ScaleKind, "x");
  EXPECT_EQ(s.ScaleVersion, 201);
}

TEST_F(DownClearPasswordTest, FailedVersionQuerySendsNoPassword) {
  {
    // The fault hits only command 2C and has no count, so all three version attempts fail. Each
    // one shows the checksum message, and two closing messages follow that differ in the
    // exclamation mark.
    SimProcess sim = SimProcess::Tcp("127.6.13.1", {"--fault", "refuse:cmd=0x2C,status=1"});
    EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.13.1", 0, 1, 1, 123456), -3);
    EXPECT_EQ(sim.LogLines(), Strings(3, kTcpVersion));
    EXPECT_EQ(ui.events, (Strings{"message: 校验和错", "message: 校验和错", "message: 校验和错",
                                  "message: 要秤的版本号失败", "message: 要秤的版本号失败!"}));
    // The log already lacks a password frame; the store confirms that no payload arrived for that
    // command.
    EXPECT_FALSE(sim.Store().Of(sim::CmdClearPassword).has_payload);
  }
  // Nothing listens: the query's own link fails.
  ui.clear();
  EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.13.2", 0, 1, 1, 123456), -2);
  EXPECT_EQ(ui.events, (Strings{"message: 打开socket失败", "message: 要秤的版本号失败!"}));
}

TEST_F(DownClearPasswordTest, PasswordFrameNotAccepted) {
  // Each fault is limited to command 1C, so the version query gets through and only the password
  // is retried. password_frames leaves the query out.
  const struct {
    const char* what;
    const char* address;
    Strings sim_args;
    int32_t result;
    size_t password_frames;
  } cases[] = {
      {"refused twice, then accepted", "127.6.14.1", {"--fault", "refuse:cmd=0x1C,count=2"}, 0, 3},
      {"refused three times", "127.6.14.2", {"--fault", "refuse:cmd=0x1C"}, -3, 3},
      {"the scale closes the connection", "127.6.14.3", {"--fault", "close:cmd=0x1C"}, -3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    SimProcess sim = SimProcess::Tcp(c.address, c.sim_args);
    EXPECT_EQ(Downclearrecordpass(0, 1, c.address, 0, 1, 1, 123456), c.result);
    // Filled with one password frame too many, whose first place then goes to the version query:
    // three attempts make four lines.
    Strings expected(c.password_frames + 1, kTcpPassword123456);
    expected[0] = kTcpVersion;
    ASSERT_TRUE(sim.WaitForLogLines(expected.size()));
    EXPECT_EQ(sim.LogLines(), expected);
    EXPECT_EQ(ui.events, (Strings{"progress: 正在发送清记录密码", "hide",
                                  c.result == 0 ? "message: 发送清记录密码成功"
                                                : "message: 发送清记录密码失败",
                                  "close"}));
  }
}

TEST_F(DownClearPasswordTest, SerialLinkOpensThePortTwiceAndTriesThreeTimes) {
  // Scale number 3 gives 03 03 in both frames. Compared with the TCP frames the sum is four
  // higher, so the last bytes are four lower: CF becomes CB and BD becomes B9.
  constexpr const char* kVersion = "00 00 03 03 2C 00 01 01 CB";
  constexpr const char* kPassword = "00 00 03 03 1C 00 00 00 01 40 E2 01 00 B9";
  {
    SimProcess sim = SimProcess::Serial(2, {"--fault", "refuse:cmd=0x1C,count=2"});
    EXPECT_EQ(Downclearrecordpass(0, 3, nullptr, 2, 1, 1, 123456), 0);
    EXPECT_EQ(sim.LogLines(), (Strings{kVersion, kPassword, kPassword, kPassword}));
    EXPECT_EQ(ui.events, (Strings{"progress: 正在清记录密码", "hide", "message: 发送清记录密码成功",
                                  "close"}));
    EXPECT_EQ(sim.Store().Of(sim::CmdClearPassword).decoded, "123456");
  }
  // The block above has ended its simulator by now, so the next one can take over port 2 with a
  // fresh log.
  ui.clear();
  {
    SimProcess sim = SimProcess::Serial(2, {"--fault", "refuse:cmd=0x1C"});
    EXPECT_EQ(Downclearrecordpass(0, 3, nullptr, 2, 1, 1, 123456), -3);
    EXPECT_EQ(sim.LogLines(), (Strings{kVersion, kPassword, kPassword, kPassword}));
    EXPECT_EQ(ui.events, (Strings{"progress: 正在清记录密码", "hide", "message: 发送清记录密码失败",
                                  "close"}));
  }
}

TEST_F(DownClearPasswordTest, OnlyShowMsgOneShowsAnything) {
  SimProcess sim = SimProcess::Tcp("127.6.15.1", {"--fault", "refuse:cmd=0x1C,count=1"});
  // Neither 2 nor -1 counts as a wish to see messages. Each value goes through a success, a
  // missing function and a link that does not open, and the recorder must still be empty after all
  // nine calls.
  for (int32_t show : {0, 2, -1}) {
    EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.15.1", 0, show, 1, 1000 + show), 0) << show;
    EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.15.1", 0, show, 0, 1), -6) << show;
    EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.15.99", 0, show, 1, 1), -2) << show;
  }
  EXPECT_TRUE(ui.events.empty());
}

TEST_F(DownClearPasswordTest, ThePasswordIsNeverShown) {
  // The one refusal with status 5 adds an error text to the events, so the search for the password
  // covers that path as well as the success.
  SimProcess sim = SimProcess::Tcp("127.6.16.1", {"--fault", "refuse:cmd=0x1C,status=5,count=1"});
  EXPECT_EQ(Downclearrecordpass(0, 1, "127.6.16.1", 0, 1, 1, 987654), 0);
  EXPECT_EQ(ui.events, (Strings{"progress: 正在发送清记录密码", "message: 格式错", "hide",
                                "message: 发送清记录密码成功", "close"}));
  ExpectNotShown("987654");

  // Through the shared library, nothing it writes holds it either.
  int status = 0;
  const std::string out = RunCommand(std::string(NVX_HOST_PATH) + " --library " + NVX_LIBRARY_PATH +
                                         " Downclearrecordpass 0 1 127.6.16.1 0 1 1 987654",
                                     &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("message: 发送清记录密码成功"), std::string::npos) << out;
  EXPECT_NE(out.find("\n0\n"), std::string::npos) << out;
  // The host receives the password on its command line, so this also requires that it does not
  // echo its arguments.
  EXPECT_EQ(out.find("987654"), std::string::npos) << out;
  EXPECT_EQ(sim.Store().Of(sim::CmdClearPassword).decoded, "987654");
}

}  // namespace
}  // namespace nvx::test
