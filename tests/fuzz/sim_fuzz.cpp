// The simulator's side of the wire: bytes as they arrive, in pieces, through its
// frame reassembly, nibble decoding, command parsing, faults and handlers, and
// every reply it would send read back. The first input byte chooses the scale
// (bits 0-1) and a set of faults (bits 2-4, and bit 7 for the second eight);
// bit 5 ends the connection after every piece; bit 6 gives every frame of clean
// nibbles a right checksum, so that the handlers see more than checksum errors.
// The second byte is the piece size (0: all at once).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "scale.h"
#include "store.h"
#include "upload.h"
#include "wire.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Setup {
  sim::Options options;
  sim::UploadStore uploads;
  bool one_frame = true;  // each reply is one clean frame (no stray STX or ETX bytes)
  bool right_sum = true;
};

const std::vector<std::vector<std::string>> kScales = {
    {"--kind", "a"},
    {"--kind", "d", "--version", "201"},
    {"--kind", "x"},
    {"--refuse-version"},
};

struct FaultSet {
  std::vector<std::string> args;
  bool one_frame = true;  // each answer is one clean frame
  bool right_sum = true;
  bool upload_file = true;  // serves the upload file (else the args give the store)
};

const std::vector<FaultSet> kFaults = {
    {{}},
    {{"--fault", "short:bytes=3"}},
    {{"--fault", "split:sizes=1+2,gap=0", "--fault", "stray:hex=0203"}, false},
    {{"--fault", "refuse:status=5,cmd=0x11,count=1"}},
    {{"--fault", "badsum:frame=2-"}, true, false},
    {{"--fault", "silent:cmd=0x31,count=1", "--fault", "trail"}},
    {{"--fault", "close:frame=3"}},
    {{"--fault", "late:ms=5000,cmd=0x2C", "--fault", "split:bytes=3"}},
    // The second eight (bit 7).
    {{"--fault", "refuse:count=1", "--fault", "again:status=0"}},
    {{"--upload-endless", "--fault", "again:ms=0,cmd=0x31"}, true, true, false},
    {{"--fault", "ahead"}, false},
    {{"--fault", "ahead:hex=3F3F,gap=0,frame=2-", "--fault", "split:bytes=4"}, false},
    {{"--fault", "flood:ms=5,stx,count=1"}, false},
    {{"--fault", "flood:text=xyz,cmd=0x2C", "--fault", "late:ms=5"}, false},
    {{"--fault", "short:bytes=0", "--fault", "again:status=7"}},
    {{"--upload-endless", "--fault", "short:bytes=40,cmd=0x31", "--fault", "badsum:cmd=0x2C"},
     true,
     false,
     false},
};

// Sale and statistics records for the upload command, as a test would give them.
std::string UploadFile() {
  const std::string name = "/tmp/nvx-sim-fuzz-" + std::to_string(::getpid()) + ".txt";
  std::ofstream out(name);
  out << "# sales\n";
  for (int i = 1; i <= 12; ++i) {
    out << "00 00 01 " << (i < 10 ? "0" : "") << i
        << " 05 03 00 07 00 00 00 65 00 00 00 7D 00 00 01 77 00 FA 00 09 10 05 11 09 1E 0F 02\n";
  }
  out << "\n# statistics\n";
  for (int i = 1; i <= 20; ++i) out << "00000038 DEADBEEF FFFFFF06\n";
  return name;
}

std::vector<std::unique_ptr<Setup>> MakeSetups() {
  const std::string upload = UploadFile();
  std::vector<std::unique_ptr<Setup>> setups;
  for (std::size_t f = 0; f < kFaults.size(); ++f) {
    for (const auto& scale : kScales) {
      const FaultSet& faults = kFaults[f];
      std::vector<std::string> args = {"scale-sim", "--tcp", "127.0.0.1"};
      if (faults.upload_file) args.insert(args.end(), {"--upload", upload});
      args.insert(args.end(), scale.begin(), scale.end());
      args.insert(args.end(), faults.args.begin(), faults.args.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      auto setup = std::make_unique<Setup>();
      std::string error;
      Require(sim::ParseOptions(static_cast<int>(argv.size()), argv.data(), &setup->options,
                                &error) == sim::ParseOutcome::kRun);
      if (faults.upload_file) {
        Require(setup->uploads.Load(upload, &error));
      } else {
        setup->uploads.MakeEndless(setup->options.kind == "d");
      }
      setup->one_frame = faults.one_frame;
      setup->right_sum = faults.right_sum;
      setups.push_back(std::move(setup));
    }
  }
  ::unlink(upload.c_str());
  return setups;
}

// A reply as the host would receive it: one frame, clean nibbles, its checksum.
void CheckReply(const sim::Outgoing& out, const Setup& setup) {
  if (out.close) return;
  Require(out.delay_ms >= 0);
  if (out.flood_ms > 0) {
    // Junk that never starts or ends a frame, after at most one STX.
    Require(!out.flood_junk.empty());
    Require(out.flood_junk.find_first_of(std::string{sim::kStx, sim::kEtx}) == std::string::npos);
    Require(out.pieces.size() <= 1);
    return;
  }
  std::string text;
  for (const sim::Piece& piece : out.pieces) {
    Require(piece.after_ms >= 0);
    text += piece.bytes;
  }
  if (!setup.one_frame) return;
  std::vector<std::string> frames;
  sim::Reassembler reassembler;
  reassembler.Feed(text, [&frames](const std::string& chars) { frames.push_back(chars); });
  Require(frames.size() == 1);
  const std::optional<sim::Bytes> bytes = sim::DecodeNibbles(frames[0]);
  Require(bytes.has_value() && !bytes->empty());
  if (setup.right_sum) Require(sim::Checksum(*bytes, bytes->size() - 1) == bytes->back());
  Require(sim::ParseHex(sim::Hex(*bytes)) == bytes);
}

// Rewrites the last logical byte of each STX..ETX frame of clean nibbles as
// the checksum of the bytes before it.
void FixSums(std::string& wire) {
  std::size_t start = wire.find(sim::kStx);
  while (start != std::string::npos) {
    const std::size_t end = wire.find_first_of(std::string{sim::kStx, sim::kEtx}, start + 1);
    if (end == std::string::npos) return;
    if (wire[end] == sim::kEtx) {
      std::optional<sim::Bytes> bytes = sim::DecodeNibbles(wire.substr(start + 1, end - start - 1));
      if (bytes && !bytes->empty()) {
        const uint8_t sum = sim::Checksum(*bytes, bytes->size() - 1);
        wire[end - 2] = static_cast<char>('0' + (sum >> 4));
        wire[end - 1] = static_cast<char>('0' + (sum & 0x0F));
      }
    }
    start = wire[end] == sim::kStx ? end : wire.find(sim::kStx, end);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::unique_ptr<Setup>> setups = MakeSetups();
  if (size < 2) return 0;
  const std::size_t faults = ((data[0] >> 2) & 7) | ((data[0] >> 4) & 8);
  const Setup& setup = *setups[faults * kScales.size() + (data[0] & 3)];
  const bool end_connections = (data[0] & 0x20) != 0;
  const std::size_t piece = data[1] == 0 ? size : data[1];
  std::string wire(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (data[0] & 0x40) FixSums(wire);

  sim::Store store("");
  sim::UploadStore uploads = setup.uploads;
  store.SetUploads(uploads.size());
  sim::FrameLog log;
  sim::Scale scale(setup.options, store, uploads, log);
  sim::Reassembler reassembler;
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    reassembler.Feed(std::string_view(wire).substr(at, piece), [&](const std::string& chars) {
      int due = 0;
      for (const sim::Outgoing& out : scale.OnFrame(chars)) {
        // Answers come in the order of their delays.
        Require(out.delay_ms >= due);
        due = out.delay_ms;
        CheckReply(out, setup);
      }
    });
    if (end_connections) scale.OnConnectionEnd();
  }
  sim::ParseHex(wire);
  return 0;
}
