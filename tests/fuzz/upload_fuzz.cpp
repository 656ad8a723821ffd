// Accepted replies to an upload request through the reply rule and the decoder
// of either scale kind, into a real output file. The first input byte chooses:
// bit 0 a kind "d" scale (sale records) or another (statistics); bit 1 the rest
// as frame characters (every character from '0' up reads as a nibble) rather
// than logical bytes; bit 2 an output file that already holds a line. The frame
// gets status 0 and a right checksum, so that it is accepted.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "link/frame_codec.h"
#include "link/link_state.h"
#include "link/upload_rule.h"
#include "records/upload_records.h"

namespace {

using namespace nvx;

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string OutputFile() {
  static const std::string name = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/nvx-upload-fuzz-" +
           std::to_string(::getpid()) + ".txt";
  }();
  return name;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t CountLines(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
}

// STX, the characters, the checksum as the checksum test reads them, ETX.
std::string Frame(std::string chars) {
  if (chars.size() % 2 != 0) chars.pop_back();
  if (chars.size() >= 10) chars.replace(8, 2, "00");  // status: accepted
  std::string text = link::kStx + chars + "00" + link::kEtx;
  link::ReplyBuffer buffer{};
  link::ReplyToBuffer(text, buffer);
  uint8_t sum = 0;
  for (int32_t pos = 1; pos < static_cast<int32_t>(chars.size()) + 1;) {
    uint8_t b = 0;
    link::GetByte(pos, b, buffer);
    sum = static_cast<uint8_t>(sum + b);
  }
  const uint8_t check = static_cast<uint8_t>(~sum);
  text[text.size() - 3] = static_cast<char>('0' + (check >> 4));
  text[text.size() - 2] = static_cast<char>('0' + (check & 0x0F));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string chars;
  for (std::size_t i = 1; i < size; ++i) {
    const uint8_t b = data[i];
    if (mode & 2) {
      // Characters below '0' fail the checksum test: the reply is not accepted.
      chars.push_back(static_cast<char>(b < '0' ? b + '0' : b));
    } else {
      chars.push_back(static_cast<char>('0' + (b >> 4)));
      chars.push_back(static_cast<char>('0' + (b & 0x0F)));
    }
  }
  const std::string text = Frame(chars);
  link::ReplyBuffer reply{};
  const int32_t length = link::ReplyToBuffer(text, reply);
  if (static_cast<std::size_t>(length) != text.size()) return 0;  // longer than any reply
  Require(link::CheckFrameSum(reply, length));

  link::Link().ShowMsgFlag = 0;
  const records::UploadKind kind =
      (mode & 1) ? records::UploadKind::kSales : records::UploadKind::kStatistics;
  records::UploadSink sink{.file_name = OutputFile(), .address = "192.168.1.50", .count = 0};
  link::UploadProgress progress{
      .index = 1, .count = static_cast<uint8_t>((mode & 1) ? 10 : 16), .more = true};
  std::remove(sink.file_name.c_str());
  std::string before;
  if (mode & 4) {
    before = "earlier line\r\n";
    std::ofstream(sink.file_name, std::ios::binary) << before;
  }

  const link::ReplyHandler rule = link::UploadRule(progress, [&](const link::ReplyBuffer& r) {
    return records::DecodeUploadBlock(r, kind, sink);
  });
  const bool taken = rule(reply);
  const std::string after = ReadWhole(sink.file_name);
  const uint8_t n = link::GetReplyCount(reply);
  if (!taken) {
    // All or nothing: a block not taken leaves no trace.
    Require(after == before);
    Require(sink.count == 0);
    Require(progress.index == 1 && progress.more);
  } else if (!progress.more && n == 0) {
    Require(after == before);
  } else {
    Require(after.compare(0, before.size(), before) == 0);
    Require(static_cast<int32_t>(CountLines(after.substr(before.size()))) == sink.count);
    Require(sink.count == n);
    Require(progress.index == static_cast<uint16_t>(link::GetReplyIndex(reply) + n));
    Require(after.size() >= 2 && after.compare(after.size() - 2, 2, "\r\n") == 0);
  }
  std::remove(sink.file_name.c_str());
  return 0;
}
