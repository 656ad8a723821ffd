// The example host: its command line, its output, and one real call into the
// library (loopback address 127.11.4.x).
#include <sys/wait.h>

#include "test_util.h"

namespace nvx::test {
namespace {

struct HostRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
};

HostRun RunHost(const std::vector<std::string>& args) {
  HostRun run;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  UniqueFd reader(pipe_fds[0]);
  UniqueFd writer(pipe_fds[1]);
  std::vector<char*> argv;
  std::string host = NVX_HOST_PATH;
  argv.push_back(host.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(writer.get(), STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDERR_FILENO);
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

}  // namespace
}  // namespace nvx::test
