/*
 * Supplies the benchmark programs with clocks, generated PLU host files, a simulator process,
 * memory figures and printed result lines. A Simulator owns a ScratchDir and waits in its
 * constructor until the ready file appears there, so the code after it runs against a started
 * child. The generated lines depend on the line number alone, so repeated runs work on the same
 * bytes. Failures while setting up throw std::runtime_error; InChild gives back an empty text
 * instead.
 */
#include "bench_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace nvx::bench {

double WallSeconds() {
  using Clock = std::chrono::steady_clock;
  // The clock's epoch is arbitrary: only the difference of two calls means anything.
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  // RUSAGE_SELF leaves child processes out, so the simulator's work does not count here.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ScratchDir::ScratchDir() {
  std::string pattern = "/tmp/nvx-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The overload with an error code does not throw on a failed removal, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

// A name of Chinese characters (code page 936) and letters, different per line.
std::string PluName(int i) {
  static const char* const kWords[] = {"\xC6\xBB\xB9\xFB", "\xCF\xE3\xBD\xB6", "\xCE\xF7\xB9\xCF",
                                       "\xC5\xA3\xC8\xE2", "\xBC\xA6\xB5\xB0"};
  // Word and number together repeat after 5 * 97 = 485 lines.
  return std::string(kWords[i % 5]) + " A" + std::to_string(i % 97);
}

std::string PluCode(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "%012d", 200000000 + i);
  return code;
}

std::string PluPrice(int i) {
  char price[16];
  std::snprintf(price, sizeof price, "%d.%02d", 1 + i % 250, i % 100);
  return price;
}

}  // namespace

std::string PluLinesA(int count, const std::string& line_end) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += std::to_string(i) + "," + PluCode(i) + "," + PluName(i) + "," + PluPrice(i) + "," +
            std::to_string(i % 9999) + ",1," + std::to_string(i % 240) + ",2,15,0,0,3,0," +
            std::to_string(i % 100) + ",1" + line_end;
  }
  return text;
}

std::string PluLinesC(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += std::to_string(i) + "," + PluCode(i) + "," + PluName(i) + " " + PluName(i + 1) + "," +
            std::to_string(i % 30) + "," + PluPrice(i) + "," + std::to_string(i % 9999) + ",1," +
            std::to_string(i % 365) + ",2,15,0,0,3,0,1,0,0,0," + std::to_string(i % 100) + "," +
            std::to_string(i) + "," + PluName(i + 2) + "," + PluName(i + 3) + ",7\r\n";
  }
  return text;
}

Simulator::Simulator(const std::string& address, const std::vector<std::string>& args)
    : address_(address) {
  const std::string ready = dir_.File("ready");
  std::vector<std::string> argv = {NVX_SIM_PATH, "--tcp",       address, "--ready",
                                   ready,        "--idle-exit", "600000"};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv, which must not change from here on; execv needs
  // the null at the end.
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::execv(cargv[0], cargv.data());
    std::perror("exec scale-sim");
    ::_exit(127);
  }
  struct stat info {};
  // Waits at most 500 * 10 ms = 5 s. A child whose exec failed takes the whole wait too, as only
  // the file is looked at.
  for (int i = 0; i < 500 && ::stat(ready.c_str(), &info) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A constructor that throws gets no destructor call, so the child must be killed and reaped
  // here.
  if (::stat(ready.c_str(), &info) != 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("scale-sim did not come up on " + address);
  }
}

Simulator::~Simulator() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

// A write to a closed pipe then fails with an error instead of ending the process, so destructors
// still run.
void KeepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

void PrintRatio(const std::string& name, const std::string& what_a, double a,
                const std::string& what_b, double b, const std::string& goal) {
  std::printf("%-34s %s %9.3f ms  %s %9.3f ms  ratio %6.2f  (goal %s)\n", name.c_str(),
              what_a.c_str(), a * 1e3, what_b.c_str(), b * 1e3, b > 0 ? a / b : 0.0, goal.c_str());
  std::fflush(stdout);
}

void Summary(const std::string& row, const std::string& figure, const std::string& goal) {
  std::printf("summary| %s | %s | %s |\n", row.c_str(), figure.c_str(), goal.c_str());
  std::fflush(stdout);
}

std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the blanks after the six characters of the label and stops at the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::string InChild(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    // An exception must not leave this block: the child would go on in its copy of the caller's
    // code.
    try {
      result = work();
    } catch (...) {
    }
    const ssize_t ignored = ::write(fds[1], result.data(), result.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[256];
  ssize_t got = 0;
  // Reading ends when the child's exit closes the last write end, which is why the parent closes
  // its own first. After a failed fork the loop is skipped.
  while (pid > 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return result;
}

}  // namespace nvx::bench
