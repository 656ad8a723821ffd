// What a misbehaving scale costs a call: the peak memory of a call whose every
// reply wait meets a flood of junk, and the time an upload takes against a
// scale whose store never runs out.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "norvatelix.h"
#include "platform/platform.h"

namespace {

using nvx::bench::WallSeconds;

// Downclearrecord (three attempts over TCP) against a scale that floods every
// reply wait, in a child process, so that its peak memory is its own.
std::string flood_peaks;
std::string endless_walls;

void Flood(const char* address, const std::string& name, const std::string& fault) {
  nvx::bench::Simulator sim(address, {"--fault", fault});
  const std::string result = nvx::bench::InChild([&] {
    const long before = nvx::bench::PeakKiB();
    const double t = WallSeconds();
    const int32_t code = Downclearrecord(0, 1, address, 0, 0, 0);
    char text[128];
    std::snprintf(text, sizeof text, "%.3f %ld %ld %d", WallSeconds() - t, before,
                  nvx::bench::PeakKiB(), code);
    return std::string(text);
  });
  double seconds = 0;
  long before = 0;
  long after = 0;
  int code = 0;
  if (std::sscanf(result.c_str(), "%lf %ld %ld %d", &seconds, &before, &after, &code) != 4) {
    std::printf("%s: the child process failed\n", name.c_str());
    return;
  }
  std::printf("%-34s peak %7.1f MB beyond the start  wall %6.2f s  (goal < 64 MB; result %d)\n",
              name.c_str(), static_cast<double>(after - before) * 1024 / 1e6, seconds, code);
  std::fflush(stdout);
  flood_peaks +=
      nvx::bench::Format("%s%.1f MB (%s)", flood_peaks.empty() ? "peak " : " / ",
                         static_cast<double>(after - before) * 1024 / 1e6, name.substr(10).c_str());
}

void EndlessUpload(const char* address, const char* kind, const char* file) {
  nvx::bench::Simulator sim(address, {"--kind", kind, "--upload-endless"});
  const double t = WallSeconds();
  const int32_t lines = UPRecord(0, 1, address, 0, 0, 1);
  const double seconds = WallSeconds() - t;
  std::printf("%-34s wall %6.2f s  lines %d  (goal: it ends)\n",
              (std::string("(g) UPRecord, endless, kind ") + kind).c_str(), seconds, lines);
  endless_walls += nvx::bench::Format("%skind \"%s\" %.2f s, %d lines",
                                      endless_walls.empty() ? "" : "; ", kind, seconds, lines);
  std::fflush(stdout);
  std::remove((nvx::platform::ExecutableFolder() + file).c_str());
}

}  // namespace

int main() {
  nvx::bench::KeepRunningWhenOutputCloses();
  std::printf(
      "(f) Downclearrecord over TCP, each of its 3 attempts met by 3100 ms of junk; peak: VmHWM of "
      "a child process after the call minus before it\n");
  Flood("127.92.0.1", "(f) flood without STX", "flood:ms=3100");
  Flood("127.92.0.2", "(f) flood of one endless frame", "flood:ms=3100,stx");
  std::printf("(g) every upload request answered with a full block at the index asked for\n");
  EndlessUpload("127.92.0.3", "d", "Record.txt");
  EndlessUpload("127.92.0.4", "a", "Recordtj.txt");
  nvx::bench::Summary("(f) flood during every reply wait", flood_peaks, "< 64 MB");
  nvx::bench::Summary("(g) upload from an endless store", endless_walls, "it ends");
  return 0;
}
