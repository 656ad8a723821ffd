// The processor time that calls take while a scale is slow to answer: against
// a simulator that answers every frame 50 ms late, a call should spend its time
// waiting, not working.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "norvatelix.h"
#include "platform/platform.h"

namespace {

using nvx::bench::CpuSeconds;
using nvx::bench::WallSeconds;

constexpr char kAddress[] = "127.91.0.1";

// A kind "d" sale record numbered n, in the simulator's upload file form.
std::string SaleHex(int n) {
  std::string hex;
  auto put = [&hex](uint32_t value, int bytes) {
    char pair[4];
    for (int i = bytes - 1; i >= 0; --i) {
      std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
      hex += pair;
    }
  };
  put(static_cast<uint32_t>(n), 4);  // the record number
  for (const uint32_t v : {0x05u, 3u}) put(v, 1);
  put(7, 2);
  for (const uint32_t v : {101u, 125u, 375u}) put(v, 4);
  for (const uint32_t v : {250u, 9u}) put(v, 2);
  // Date and time, one day per record, then the last byte.
  for (const uint32_t v : {24u, 5u, 1u + static_cast<uint32_t>(n % 28), 9u, 30u, 15u, 2u})
    put(v, 1);
  return hex;
}

// "DownAllPLU 0.47 %, ..." for the summary.
std::string shares;

void Measure(const std::string& name, const std::function<int32_t()>& call) {
  const double wall0 = WallSeconds();
  const double cpu0 = CpuSeconds();
  const int32_t result = call();
  const double cpu = CpuSeconds() - cpu0;
  const double wall = WallSeconds() - wall0;
  std::printf("%-34s cpu %8.3f ms  wall %9.3f ms  share %5.2f %%  (goal < 2 %%; result %d)\n",
              name.c_str(), cpu * 1e3, wall * 1e3, wall > 0 ? 100 * cpu / wall : 0.0, result);
  std::fflush(stdout);
  const std::string export_name = name.substr(4, name.find(',') - 4);
  shares += (shares.empty() ? "" : ", ") + export_name +
            nvx::bench::Format(" %.2f %%", wall > 0 ? 100 * cpu / wall : 0.0);
}

}  // namespace

int main() {
  nvx::bench::KeepRunningWhenOutputCloses();
  nvx::bench::ScratchDir dir;
  const std::string plu = dir.File("plu.txt");
  nvx::bench::WriteFile(plu, nvx::bench::PluLinesC(50));
  const std::string keys = dir.File("keys.txt");
  std::string key_lines;
  for (int i = 1; i <= 196; ++i) key_lines += "1," + std::to_string(i) + "\r\n";
  nvx::bench::WriteFile(keys, key_lines);
  const std::string uploads = dir.File("uploads.txt");
  std::string upload_lines;
  for (int i = 1; i <= 45; ++i) upload_lines += SaleHex(i) + "\n";
  nvx::bench::WriteFile(uploads, upload_lines);

  nvx::bench::Simulator sim(
      kAddress, {"--kind", "d", "--version", "201", "--upload", uploads, "--fault", "late:ms=50"});
  std::printf("(b) every frame answered 50 ms late; cpu = user + system time of this process\n");
  Measure("(b) DownAllPLU, 50 records",
          [&] { return DownAllPLU(0, 1, kAddress, plu.c_str(), 0, ',', 0, 1); });
  Measure("(b) DownShort, 196 keys",
          [&] { return DownShort(0, 1, kAddress, keys.c_str(), 0, ',', 0, 1); });
  Measure("(b) DownDateTime", [&] { return DownDateTime(0, 1, kAddress, 0, 0); });
  Measure("(b) UPRecord, 45 sale records", [&] { return UPRecord(0, 1, kAddress, 0, 0, 1); });
  std::remove((nvx::platform::ExecutableFolder() + "Record.txt").c_str());
  nvx::bench::Summary("(b) CPU share, every frame answered 50 ms late", shares, "< 2 %");
  return 0;
}
