// What the benchmark programs share: clocks, a scratch folder, host files and
// the simulator as a child process. Benchmarks print; they never judge a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nvx::bench {

// Monotonic wall time in seconds.
double WallSeconds();
// User plus system time of this process in seconds.
double CpuSeconds();

// A fresh folder under /tmp, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);

// PLU host lines as a shop would write them, comma-separated, CR LF ends unless
// told otherwise: format A (15 fields) and format C (23 fields), `count` lines
// numbered from 1.
std::string PluLinesA(int count, const std::string& line_end = "\r\n");
std::string PluLinesC(int count);

// tools/scale-sim on a loopback address, port 1688, until the object goes.
class Simulator {
 public:
  Simulator(const std::string& address, const std::vector<std::string>& args);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;
  const std::string& address() const { return address_; }

 private:
  ScratchDir dir_;
  std::string address_;
  pid_t pid_ = -1;
};

// A reader that stops early (head, grep -m) must not stop the program before
// it has removed its scratch files and stopped the simulator.
void KeepRunningWhenOutputCloses();

// One row of the table that scripts/bench prints at the end: a line
// "summary| row | figure | goal |" that it collects.
void Summary(const std::string& row, const std::string& figure, const std::string& goal);
// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// VmHWM of this process: its peak resident memory so far, in KiB.
long PeakKiB();

// Runs `work` in a child process of its own, so that its peak memory is its
// own, and gives back the text it returned ("" when the child failed).
std::string InChild(const std::function<std::string()>& work);

// Prints one result line: the name, the two figures and their ratio.
void PrintRatio(const std::string& name, const std::string& what_a, double a,
                const std::string& what_b, double b, const std::string& goal);

}  // namespace nvx::bench
