// The fixture itself: it leaves nothing behind and reports a simulator that does
// not come up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "raw_link.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

// Starts simulators through SimProcess and checks what they leave behind, how they stop and how a
// failed start is reported. The clean-up tests record descriptors, pid and paths first, let an
// inner scope destroy the link and then the process, and only then look for remains. RawLink uses
// one default port, so the loopback address keeps the TCP tests apart. Alive sends signal 0, which
// only probes, and takes every error but ESRCH as alive; an unreaped child still counts.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }
// lstat looks at the link itself, so a symbolic link whose target has gone still counts as
// present.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(SimFixture, TcpLeavesNoProcessAndNoDescriptor) {
  // Counted before the simulator starts, so that descriptors opened for the process as well as for
  // the link must be gone at the end.
  const int before = OpenFdCount();
  pid_t pid = -1;
  std::string dir;
  {
    SimProcess sim = SimProcess::Tcp("127.10.4.1");
    pid = sim.pid();
    dir = sim.dir();
    RawLink link = RawLink::Tcp("127.10.4.1");
    // A full exchange proves that the simulator was serving, so the checks below do not pass on
    // one that never worked.
    link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
    EXPECT_FALSE(link.ReadFrame().empty());
  }
  EXPECT_FALSE(Alive(pid));
  EXPECT_FALSE(PathExists(dir));
  EXPECT_EQ(OpenFdCount(), before) << ::testing::PrintToString(OpenFds());
}

// COM9 has a value beforehand and COM8 has none, which covers both ways of restoring: putting the
// old text back and removing the variable.
TEST(SimFixture, SerialLeavesNoProcessNoDescriptorAndRestoresTheVariable) {
  ::setenv("NORVATELIX_COM9", "earlier", 1);
  ::unsetenv("NORVATELIX_COM8");
  const int before = OpenFdCount();
  pid_t pid = -1;
  std::string end;
  {
    SimProcess sim = SimProcess::Serial(9);
    SimProcess other = SimProcess::Serial(8);
    pid = sim.pid();
    // Copied out because sim no longer exists when the path is checked.
    end = sim.library_end();
    EXPECT_STREQ(std::getenv("NORVATELIX_COM9"), end.c_str());
    EXPECT_STREQ(std::getenv("NORVATELIX_COM8"), other.library_end().c_str());
    RawLink link = RawLink::Pty(end);
    link.Send(FrameAsGiven(Command(9, sim::CmdClearRecords, 1, 1)));
    EXPECT_FALSE(link.ReadFrame().empty());
  }
  EXPECT_FALSE(Alive(pid));
  EXPECT_FALSE(PathExists(end));  // socat has gone and taken its links
  EXPECT_STREQ(std::getenv("NORVATELIX_COM9"), "earlier");
  EXPECT_EQ(std::getenv("NORVATELIX_COM8"), nullptr);
  EXPECT_EQ(OpenFdCount(), before) << ::testing::PrintToString(OpenFds());
  ::unsetenv("NORVATELIX_COM9");
}

TEST(SimFixture, StopsOnSigtermWithStatusZero) {
  SimProcess sim = SimProcess::Tcp("127.10.4.2");
  EXPECT_TRUE(sim.Running());
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_FALSE(sim.Running());
  // Stopping again after the exit gives the same status instead of an error.
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimFixture, SimulatorExitsByItselfWhenIdle) {
  SimProcess sim = SimProcess::Tcp("127.10.4.3", {"--idle-exit", "100"});
  EXPECT_EQ(sim.WaitExit(), 0);
}

TEST(SimFixture, PendingLateReplyIsSentBeforeTheIdleExit) {
  SimProcess sim = SimProcess::Tcp("127.10.4.4", {"--idle-exit", "100", "--fault", "late:ms=400"});
  RawLink link = RawLink::Tcp("127.10.4.4");
  // The reply is held back for 400 ms against an idle limit of 100. An exit before it would close
  // the connection and make ReadFrame return an empty string.
  link.Send(FrameAsGiven(Command(1, sim::CmdClearRecords, 1, 1)));
  EXPECT_FALSE(link.ReadFrame().empty());
}

struct BadStart {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::vector<std::string> args;
  // Only a part of the exception text, so a case can pin the exit status or just the telling
  // words.
  const char* says;
};

class SimBadStart : public ::testing::TestWithParam<BadStart> {};

TEST_P(SimBadStart, IsReportedWithTheSimulatorsMessage) {
  try {
    SimProcess sim = SimProcess::Tcp("127.10.4.9", GetParam().args);
    // Reached only when the start succeeds. FAIL records the failure and returns, so the handler
    // below does not see it.
    FAIL() << "started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimBadStart,
    ::testing::Values(
        BadStart{"unknown_option", {"--bogus"}, "exited with 2: scale-sim: unknown option --bogus"},
        BadStart{"unknown_fault", {"--fault", "wobble"}, "unknown fault 'wobble'"},
        BadStart{"late_without_ms", {"--fault", "late"}, "late needs ms=D"},
        BadStart{"status_out_of_range", {"--fault", "refuse:status=256"}, "bad value '256'"},
        BadStart{"key_of_another_kind", {"--fault", "silent:ms=5"}, "unknown key 'ms'"},
        BadStart{"frame_zero", {"--fault", "refuse:frame=0"}, "bad value '0' for frame"},
        BadStart{"short_without_bytes", {"--fault", "short:cmd=0x2C"}, "short needs bytes=N"},
        BadStart{"flood_of_no_time", {"--fault", "flood:ms=0"}, "flood needs ms >= 1"},
        BadStart{"flood_junk_with_etx", {"--fault", "flood:text=ab\x03"}, "for text"},
        BadStart{"flag_of_another_kind", {"--fault", "again:stx"}, "expected KEY=VALUE"},
        BadStart{"endless_store_and_a_file",
                 {"--upload-endless", "--upload", "/tmp/upload.txt"},
                 "at most one of --upload FILE and --upload-endless"},
        BadStart{"port_zero", {"--port", "0"}, "--port needs 1..65535"},
        BadStart{"missing_upload_file",
                 {"--upload", "/nonexistent/upload.txt"},
                 "exited with 1: scale-sim: cannot read"},
        BadStart{"address_not_ipv4", {"--tcp", "scale.local"}, "not an IPv4 address"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nvx::test
