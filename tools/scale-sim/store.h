// What the scale holds, and its text file for the tests (rewritten after every
// change, replaced in one rename so that a reader never sees half of it).
//
// One item a line, commands as two upper-case hex digits, indices in decimal:
//   accepted CC N                 N frames of command CC answered with status 0
//   record CC INDEX HH HH ...     a stored record of command CC
//   closing CC INDEX RECEIVED ok|bad
//                                 a closing frame of CC: its index, the records
//                                 of the download it closed, and whether they agree
//   payload CC HH HH ...          the bytes of the last frame of CC with count 0
//                                 that carried bytes (date/time, password)
//   decoded CC TEXT               what the scale made of the last such frame of CC
//                                 (a date and time, a password in decimal)
//   uploads N                     records left in the upload store
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "wire.h"

namespace sim {

class Store {
 public:
  explicit Store(std::string path) : path_(std::move(path)) {}

  void CountAccepted(uint8_t cmd);
  // A data frame: records index, index + 1, ... A frame that opens a download
  // (the first of its command on a connection or after a closing frame) first
  // drops the command's earlier records; re-sent frames overwrite.
  void PutRecords(uint8_t cmd, uint32_t index, const std::vector<Bytes>& records);
  // A closing frame: checks `index` against the records of the download it ends.
  // Sent again, it gives the same answer.
  void Close(uint8_t cmd, uint32_t index);
  void PutPayload(uint8_t cmd, const Bytes& payload);
  void PutDecoded(uint8_t cmd, const std::string& text);
  void SetUploads(size_t n);
  // A new connection starts new downloads.
  void EndConnection();

  // Rewrites the file when something changed since the last write.
  void Flush();
  // Writes the file whatever changed (the empty store at start).
  void Write();

 private:
  struct Closing {
    uint32_t index;
    size_t received;
    bool ok;
  };
  struct Command {
    uint32_t accepted = 0;
    bool download_open = false;
    std::map<uint32_t, Bytes> records;
    std::vector<Closing> closings;
    bool has_payload = false;
    Bytes payload;
    std::string decoded;
  };

  std::string path_;
  std::map<uint8_t, Command> commands_;
  size_t uploads_ = 0;
  bool dirty_ = false;
};

}  // namespace sim
