// Host files read into record lists, and the link state set up to cut a list
// into frames from its first record.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

// What a host file holding `text` gives as records of `kind`.
inline records::RecordList Load(const records::RecordKind& kind, const std::string& text,
                                char separator = ',') {
  link::Link().FieldSeparator = static_cast<uint8_t>(separator);
  HostFile file(text);
  records::RecordList list;
  records::LoadRecords(list, file.path(), kind);
  return list;
}

inline void StartFrames(link::LinkState& s, uint8_t command, uint8_t per_frame) {
  s.HeaderByte = 0;
  s.ScaleNoByte = 1;
  s.CommandCode = command;
  s.FreshFrameBuffer();
  s.RecordIndex = 1;
  s.RecordsPerFrame = per_frame;
}

}  // namespace nvx::test
