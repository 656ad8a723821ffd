// Loading the largest PLU files and building every frame of them, against
// reading the same file and finding its line ends; the same records with LF
// and with CR LF ends; and the memory that loading a huge file takes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "bench_support.h"
#include "link/link_state.h"
#include "records/plu.h"

namespace {

using nvx::bench::WallSeconds;

// A fast LAN: what one frame's round trip to a scale costs at the least.
constexpr double kLanRoundTrip = 100e-6;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The plain read: the file's bytes into memory, and its line ends counted.
std::size_t PlainRead(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  std::string text;
  std::fseek(file.get(), 0, SEEK_END);
  text.reserve(static_cast<std::size_t>(std::ftell(file.get())));
  std::fseek(file.get(), 0, SEEK_SET);
  char chunk[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
  std::size_t lines = 0;
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
       ++p) {
    ++lines;
  }
  return lines;
}

// Line by line into one string, as a program that reads a text file by its
// lines does.
std::size_t LineRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::size_t lines = 0;
  while (std::getline(in, line)) ++lines;
  return lines;
}

// The two halves of a download's work before and between its sends: the list
// read from the file, then each frame built and turned into its text.
struct Split {
  double load = 0;
  double frames = 0;
};

std::size_t LoadAndBuild(const nvx::records::RecordKind& kind, const std::string& path,
                         Split& split) {
  nvx::records::RecordList list;
  const double start = WallSeconds();
  nvx::records::LoadRecords(list, path, kind, ',');
  const double loaded = WallSeconds();
  split.load = loaded - start;
  std::vector<uint8_t> buffer(nvx::link::kFrameBufferSize, 0);
  std::size_t characters = 0;
  uint16_t index = 1;
  while (index <= list.size()) {
    const nvx::records::DataFrame frame =
        nvx::records::BuildDataFrame(list, {0, 1, nvx::link::CmdAllPlu}, index, 1, buffer);
    characters += nvx::link::FrameText(buffer, frame.length).size();
    index = static_cast<uint16_t>(index + frame.records);
    if (index == 0) break;
  }
  split.frames = WallSeconds() - loaded;
  return characters;
}

void Run(const std::string& name, const nvx::records::RecordKind& kind, const std::string& path,
         std::size_t want_lines, int rounds) {
  double best_plain = 1e9;
  double best_lines = 1e9;
  double best_load = 1e9;
  Split best_split{1e9, 1e9};
  std::size_t lines = 0;
  std::size_t characters = 0;
  // Interleaved, so that all see the same machine; the best of each counts.
  for (int r = 0; r < rounds; ++r) {
    double t = WallSeconds();
    lines = PlainRead(path);
    best_plain = std::min(best_plain, WallSeconds() - t);
    t = WallSeconds();
    LineRead(path);
    best_lines = std::min(best_lines, WallSeconds() - t);
    t = WallSeconds();
    Split split;
    characters = LoadAndBuild(kind, path, split);
    best_load = std::min(best_load, WallSeconds() - t);
    best_split.load = std::min(best_split.load, split.load);
    best_split.frames = std::min(best_split.frames, split.frames);
  }
  if (lines != want_lines) std::printf("  (read %zu lines, not %zu)\n", lines, want_lines);
  // Every frame waits for the scale's reply: the wire's floor is the frame
  // count (the records and the closing frame) times a round trip.
  const double floor = static_cast<double>(lines + 1) * kLanRoundTrip;
  const double share = 100 * best_load / floor;
  std::printf("%-34s load+frames %9.3f ms  wire floor %9.1f ms  share %6.3f %%  (goal <= 1 %%)\n",
              name.c_str(), best_load * 1e3, floor * 1e3, share);
  nvx::bench::PrintRatio("", "load+frames", best_load, "plain read", best_plain, "none");
  nvx::bench::PrintRatio("", "load+frames", best_load, "line read ", best_lines, "none");
  std::printf(
      "  %zu lines, %zu frame characters, best of %d rounds: load %.3f ms, frames %.3f ms;\n"
      "  wire floor: %zu frames x a %.0f us LAN round trip\n",
      lines, characters, rounds, best_split.load * 1e3, best_split.frames * 1e3, lines + 1,
      kLanRoundTrip * 1e6);
  nvx::bench::Summary(name + ", against the wire",
                      nvx::bench::Format("%.1f ms against %.0f ms of round trips: %.2f %%",
                                         best_load * 1e3, floor * 1e3, share),
                      "<= 1 %");
}

// The same records with LF ends and with CR LF ends: loading must not care.
void LineEnds(const nvx::bench::ScratchDir& dir, int rounds) {
  const std::string lf = dir.File("plu_a_lf.txt");
  const std::string crlf = dir.File("plu_a_crlf.txt");
  nvx::bench::WriteFile(lf, nvx::bench::PluLinesA(65535, "\n"));
  nvx::bench::WriteFile(crlf, nvx::bench::PluLinesA(65535, "\r\n"));
  double best_lf = 1e9;
  double best_crlf = 1e9;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& [path, best] : {std::pair{&lf, &best_lf}, std::pair{&crlf, &best_crlf}}) {
      nvx::records::RecordList list;
      const double t = WallSeconds();
      nvx::records::LoadRecords(list, *path, nvx::records::kPluRecordA, ',');
      *best = std::min(*best, WallSeconds() - t);
    }
  }
  nvx::bench::PrintRatio("(d) PLU format A, 65535 lines", "LF   ", best_lf, "CR LF", best_crlf,
                         "<= 1.2");
  nvx::bench::Summary("(d) LF against CR LF, 65535 lines",
                      nvx::bench::Format("%.1f ms against %.1f ms: %.2fx", best_lf * 1e3,
                                         best_crlf * 1e3, best_lf / best_crlf),
                      "<= 1.2x");
}

// A download's loading step on a 1.5 GiB file whose first lines fill the
// limit, in a child process of its own, so that its peak memory is its own.
void HugeFile(const nvx::bench::ScratchDir& dir) {
  constexpr std::uintmax_t kSize = 1536ULL << 20;
  const std::string path = dir.File("plu_a_huge.txt");
  const std::string lines = nvx::bench::PluLinesA(65535);
  nvx::bench::WriteFile(path, lines);
  std::filesystem::resize_file(path, kSize);  // a tail of zero bytes, sparse
  const std::string result = nvx::bench::InChild([&] {
    const long before = nvx::bench::PeakKiB();
    nvx::records::RecordList list;
    const double t = WallSeconds();
    nvx::records::LoadRecords(list, path, nvx::records::kPluRecordA, ',');
    const double seconds = WallSeconds() - t;
    char text[128];
    std::snprintf(text, sizeof text, "%.6f %ld %ld %zu %zu", seconds, before, nvx::bench::PeakKiB(),
                  list.size(), list.record_size());
    return std::string(text);
  });
  std::filesystem::remove(path);
  double seconds = 0;
  long before = 0;
  long after = 0;
  std::size_t records = 0;
  std::size_t record_size = 0;
  if (std::sscanf(result.c_str(), "%lf %ld %ld %zu %zu", &seconds, &before, &after, &records,
                  &record_size) != 5) {
    std::printf("(e) PLU format A, 1.5 GiB file: the child process failed\n");
    return;
  }
  const double kept = static_cast<double>(records * record_size) / 1e6;
  const double growth = static_cast<double>(after - before) * 1024 / 1e6;
  std::printf("%-34s load %9.3f ms  peak %7.1f MB beyond %.1f MB of kept records  (goal < 64 MB)\n",
              "(e) PLU format A, 1.5 GiB file", seconds * 1e3, growth - kept, kept);
  nvx::bench::Summary(
      "(e) 1.5 GiB file, limit in its first lines",
      nvx::bench::Format("load %.1f ms; peak %.1f MB beyond the %.1f MB of records kept",
                         seconds * 1e3, growth - kept, kept),
      "< 64 MB");
  std::printf(
      "  file: %zu lines (%zu bytes) that fill the limit, then zero bytes (sparse) to %ju bytes;\n"
      "  peak: VmHWM of a child process after the load minus before it; kept: %zu x %zu "
      "bytes\n",
      static_cast<std::size_t>(65535), lines.size(), kSize, records, record_size);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  nvx::bench::KeepRunningWhenOutputCloses();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  nvx::bench::ScratchDir dir;

  const std::string a = dir.File("plu_a.txt");
  nvx::bench::WriteFile(a, nvx::bench::PluLinesA(65535));
  Run("(a) PLU format A, 65535 lines", nvx::records::kPluRecordA, a, 65535, rounds);

  const std::string c = dir.File("plu_c.txt");
  nvx::bench::WriteFile(c, nvx::bench::PluLinesC(10000));
  for (const int32_t version : {201, 150}) {
    Run("(a) PLU format C v" + std::to_string(version) + ", 10000 lines",
        nvx::records::PluRecordC(version), c, 10000, rounds);
  }

  LineEnds(dir, rounds);
  HugeFile(dir);
  return 0;
}
