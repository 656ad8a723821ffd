// The example host: its command line, its output, and one real call into the
// library (loopback address 127.11.4.x).
#include <sys/wait.h>

#include "test_util.h"

namespace nvx::test {
namespace {

using namespace platform_helpers;

struct HostRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

HostRun RunHost(const std::vector<std::string>& args) {
  HostRun run;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  UniqueFd reader(pipe_fds[0]);
  UniqueFd writer(pipe_fds[1]);
  char err_path[] = "/tmp/nvx-host-stderr-XXXXXX";
  const int err_file = ::mkostemp(err_path, O_CLOEXEC);
  if (err_file < 0) return run;
  const UniqueFd err_owner(err_file);
  ::unlink(err_path);
  std::vector<char*> argv;
  std::string host = NVX_HOST_PATH;
  argv.push_back(host.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(writer.get(), STDOUT_FILENO);
    ::dup2(err_file, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  writer.Reset();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
    if (n > 0) {
      run.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char buffer_err[4096];
  ssize_t n = 0;
  for (off_t at = 0; (n = ::pread(err_file, buffer_err, sizeof buffer_err, at)) > 0; at += n) {
    run.err.append(buffer_err, static_cast<std::size_t>(n));
  }
  return run;
}

TEST(HostTest, RejectsWhatItCannotCall) {
  const std::string lib = NVX_LIBRARY_PATH;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--library"},
      {"--library", lib},
      {"--bogus", "Downclearrecord", "0", "1", "127.0.0.1", "0", "0", "0"},
      {"Downnothing", "0"},
      {"downclearrecord", "0", "1", "127.0.0.1", "0", "0", "0"},
      {"Downclearrecord", "0", "1", "127.0.0.1", "0", "0"},
      {"Downclearrecord", "0", "1", "127.0.0.1", "0", "0", "0", "0"},
      {"Downclearrecord", "0", "1", "127.0.0.1", "1x", "0", "0"},
      {"Downclearrecord", "0", "1", "127.0.0.1", "", "0", "0"},
      {"Downclearrecord", "0", "1", "127.0.0.1", "4294967296", "0", "0"},
      {"Downclearrecord", "0", "1", "127.0.0.1", "-2147483649", "0", "0"},
      {"Downclearrecord", "0", "1", "127.0.0.1", "0x", "0", "0"},
      {"DownAllPLU", "0", "1", "127.0.0.1", "f.txt", "0", ",,", "0", "0"},
      {"--library", "/nonexistent/libnorvatelix.so", "Downclearrecord", "0", "1", "127.0.0.1", "0",
       "0", "0"},
      // A library that loads but has no such export.
      {"--library", "libc.so.6", "Downclearrecord", "0", "1", "127.0.0.1", "0", "0", "0"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += " '" + a + "'";
    const HostRun run = RunHost(args);
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
  }
  EXPECT_EQ(RunHost({"--help"}).status, 0);
}

// Over TCP/IP to an address where nothing listens: the echo is answered where
// ICMP is allowed (-2, the socket does not open), else not (-1).
TEST(HostTest, PrintsTheResultAndTheControlWordTheLibraryLeft) {
  const HostRun run = RunHost({"--library", NVX_LIBRARY_PATH, "--show-fpu", "Downclearrecord", "0",
                               "1", "127.11.4.1", "0", "0", "0"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out == "-2\nfpu 0x137f\n" || run.out == "-1\nfpu 0x137f\n") << run.out;

  // A serial port without a device: the link does not open.
  const ScopedEnv no_device("NORVATELIX_COM-1", nullptr);
  const HostRun serial = RunHost(
      {"--library", NVX_LIBRARY_PATH, "Downclearrecord", "0", "1", "127.11.4.2", "-1", "0", "0"});
  EXPECT_EQ(serial.status, 0);
  EXPECT_EQ(serial.out, "-2\n");
}

// The arguments reach the export in their places: the scale sees the station
// byte 1 over TCP/IP and the ScaleNo over the serial port given by PortNo.
TEST(HostTest, CallsTheExportWithItsArgumentsInPlace) {
  if (IcmpPermitted()) {
    SimProcess sim = SimProcess::Tcp("127.11.4.3");
    const HostRun run = RunHost(
        {"--library", NVX_LIBRARY_PATH, "Downclearrecord", "0", "7", "127.11.4.3", "0", "0", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0\n");
    EXPECT_EQ(sim.LogLines(), std::vector<std::string>{"00 00 01 01 30 00 01 01 CB"});
  }
  {
    SimProcess sim = SimProcess::Serial(61);
    const HostRun run = RunHost(
        {"--library", NVX_LIBRARY_PATH, "Downclearrecord", "0", "2", "not read", "61", "0", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0\n");
    EXPECT_EQ(sim.LogLines(), std::vector<std::string>{"00 00 02 02 30 00 01 01 C9"});
  }
}

// With ShowMsg 1 the progress text and the final message come out on standard
// error, one line each (over a serial port, which needs no ICMP).
TEST(HostTest, ShowsProgressAndMessagesOnStandardError) {
  SimProcess sim = SimProcess::Serial(62);
  const HostRun run = RunHost(
      {"--library", NVX_LIBRARY_PATH, "Downclearrecord", "0", "1", "not read", "62", "1", "0"});
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(run.err,
            "Norvatelix progress: 正在清记录命令\n"
            "Norvatelix message: 发送清记录命令成功\n");
}

}  // namespace
}  // namespace nvx::test
