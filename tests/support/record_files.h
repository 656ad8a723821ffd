// Host files read into record lists, and lists cut into frames as a download
// cuts them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "link/link_state.h"
#include "records/record_list.h"

namespace nvx::test {

// One host file in a folder of its own; both removed with the object.
class HostFile {
 public:
  explicit HostFile(const std::string& bytes) {
    char dir[] = "/tmp/nvx-host-file-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    dir_ = dir;
    path_ = dir_ + "/input.txt";
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~HostFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// `count` lines "<n>,<rest>", n counting from 1, each ending with CR LF.
inline std::string NumberedLines(int count, const std::string& rest) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "," + rest + "\r\n";
  return text;
}

// What a host file holding `text` gives as records of `kind`.
inline records::RecordList Load(const records::RecordKind& kind, const std::string& text,
                                char separator = ',') {
  HostFile file(text);
  records::RecordList list;
  records::LoadRecords(list, file.path(), kind, static_cast<uint8_t>(separator));
  return list;
}

// One data frame as a download cuts it: the index of its first record, the
// records it carries, and its text.
struct CutFrame {
  uint16_t index;
  int count;
  std::string text;
};

// Cuts the whole list into data frames as a download does: from record 1,
// `per_frame` records a frame, header 0 and the station byte given.
inline std::vector<CutFrame> CutFrames(const records::RecordList& list, uint8_t command,
                                       uint8_t per_frame, uint8_t station = 1) {
  const link::FrameHead head{0, station, command};
  std::vector<uint8_t> buffer(link::kFrameBufferSize, 0);
  std::vector<CutFrame> frames;
  uint16_t index = 1;
  while (index <= list.size()) {
    const records::DataFrame frame = records::BuildDataFrame(list, head, index, per_frame, buffer);
    frames.push_back({index, frame.records, link::FrameText(buffer, frame.length)});
    index = static_cast<uint16_t>(index + frame.records);
    if (index == 0) break;
  }
  return frames;
}

// The closing frame after `sent` records.
inline std::string ClosingFrameText(uint8_t command, uint16_t sent, uint8_t station = 1) {
  std::vector<uint8_t> buffer(link::kFrameBufferSize, 0);
  const int32_t length = records::BuildClosingFrame({0, station, command}, sent, buffer);
  return link::FrameText(buffer, length);
}

}  // namespace nvx::test
