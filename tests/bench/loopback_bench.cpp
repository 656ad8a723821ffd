// A download of 2000 PLU records over loopback, against a bare client that
// sends the same frames, built beforehand, to the same simulator and waits for
// each reply: what the library adds to the exchanges themselves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "link/link_state.h"
#include "norvatelix.h"
#include "records/plu.h"

namespace {

using nvx::bench::WallSeconds;

constexpr char kAddress[] = "127.91.0.2";
constexpr int kRecords = 2000;

// The frames that DownAllPLU sends for the file: every data frame, then the
// closing frame.
std::vector<std::string> PrebuiltFrames(const std::string& path) {
  // Loads the file with the same separator, and fills the head with the same first two values, as
  // the DownAllPLU call in main, so that both sides send alike.
  nvx::records::RecordList list;
  nvx::records::LoadRecords(list, path, nvx::records::kPluRecordA, ',');
  const nvx::link::FrameHead head{0, 1, nvx::link::CmdAllPlu};
  std::vector<uint8_t> buffer(nvx::link::kFrameBufferSize, 0);
  std::vector<std::string> frames;
  uint16_t index = 1;
  // Indexes count from 1 and move on by the records each frame took. The 16-bit index must be able
  // to pass the list's size, or the loop would not end.
  while (index <= list.size()) {
    const nvx::records::DataFrame frame =
        nvx::records::BuildDataFrame(list, head, index, 1, buffer);
    // The buffer is used again for the next frame, so the text is taken out now.
    frames.push_back(nvx::link::FrameText(buffer, frame.length));
    index = static_cast<uint16_t>(index + frame.records);
  }
  // After 2000 records index stands at 2001, so the closing frame carries 2000.
  const int32_t length =
      nvx::records::BuildClosingFrame(head, static_cast<uint16_t>(index - 1), buffer);
  frames.push_back(nvx::link::FrameText(buffer, length));
  return frames;
}

// Connects, sends each frame and blocks until its reply's ETX has come.
double BareClient(const std::vector<std::string>& frames) {
  // The clock starts before the socket is made, so connecting counts here as it does for the
  // library.
  const double start = WallSeconds();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(1688);
  ::inet_pton(AF_INET, kAddress, &address.sin_addr);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("the bare client cannot connect");
  }
  char buffer[4096];
  for (const std::string& frame : frames) {
    // MSG_NOSIGNAL turns a closed connection into an error return; a partial send counts as a
    // failure too.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(frame.size())) {
      throw std::runtime_error("the bare client cannot send");
    }
    // A reply may arrive in pieces, so reading goes on until a piece holds the ETX. Only then does
    // the next frame go out, which keeps one exchange open at a time.
    for (bool done = false; !done;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) throw std::runtime_error("the simulator closed on the bare client");
      done = std::find(buffer, buffer + n, '\x03') != buffer + n;
    }
  }
  ::close(fd);
  return WallSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  nvx::bench::KeepRunningWhenOutputCloses();
  // Text that is no number reads as 0 and is raised to 1 round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  nvx::bench::ScratchDir dir;
  const std::string plu = dir.File("plu.txt");
  nvx::bench::WriteFile(plu, nvx::bench::PluLinesA(kRecords));
  const std::vector<std::string> frames = PrebuiltFrames(plu);
  // Declared after dir, so it is destroyed first: the simulator has stopped before the folder with
  // the host file goes.
  nvx::bench::Simulator sim(kAddress, {});

  std::vector<double> library;
  std::vector<double> bare;
  // Interleaved, so that both see the same machine.
  for (int r = 0; r < rounds; ++r) {
    const double start = WallSeconds();
    const int32_t sent = DownAllPLU(0, 1, kAddress, plu.c_str(), 0, ',', 0, 0);
    library.push_back(WallSeconds() - start);
    // A short download would make the times incomparable, so the run ends here. Returning from
    // main, unlike calling exit, still runs the destructors that stop the simulator and remove the
    // folder.
    if (sent != kRecords) {
      std::printf("DownAllPLU returned %d, not %d\n", sent, kRecords);
      return 1;
    }
    bare.push_back(BareClient(frames));
  }
  // Sorting puts the best time in front and the median at size / 2: index 5 of the default 11
  // rounds. With an even number of rounds it is the upper of the two middle times, such as index 2
  // of 4.
  std::sort(library.begin(), library.end());
  std::sort(bare.begin(), bare.end());
  const double median_library = library[library.size() / 2];
  const double median_bare = bare[bare.size() / 2];
  nvx::bench::PrintRatio("(c) DownAllPLU 2000 records, best", "library", library.front(),
                         "bare client", bare.front(), "none");
  // A library median of 220 ms against 200 ms prints as ratio 1.10. The goal is only printed: the
  // exit code does not depend on it.
  nvx::bench::PrintRatio("(c) DownAllPLU 2000 records, median", "library", median_library,
                         "bare client", median_bare, "<= 1.1");
  nvx::bench::Summary(
      "(c) against the bare client",
      nvx::bench::Format("median %.1f / %.1f ms: %.2fx (best %.1f / %.1f ms: %.2fx)",
                         median_library * 1e3, median_bare * 1e3, median_library / median_bare,
                         library.front() * 1e3, bare.front() * 1e3, library.front() / bare.front()),
      "<= 1.1x");
  std::printf(
      "  %zu frames each way over TCP loopback, %d rounds; the library's time includes\n"
      "  the ICMP probe, reading the file and connecting\n",
      frames.size(), rounds);
  return 0;
}
