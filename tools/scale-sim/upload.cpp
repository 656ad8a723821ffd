#include "upload.h"

#include <fstream>

#include "handlers.h"

namespace sim {

bool UploadStore::Load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    auto bytes = ParseHex(line);
    if (!bytes) {
      *error = path + ":" + std::to_string(number) + ": not hex";
      return false;
    }
    records_.push_back(std::move(*bytes));
  }
  return true;
}

namespace {

void PutLong(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The record number and long C carry the index, so that the decoded line shows
// it twice: the last six digits of its identifier and its second field. The rest
// is fixed, with a moment that exists, so that no record is shown as bad.
Bytes EndlessSale(uint32_t index) {
  Bytes r;
  PutLong(r, index);                          // record number
  r.push_back(0x00);                          // mode byte: T 0, U 0
  r.push_back(0x01);                          // byte A
  r.insert(r.end(), {0x00, 0x02});            // word B
  PutLong(r, index);                          // long C
  PutLong(r, 250);                            // long D: 2.5
  PutLong(r, 375);                            // long E: 3.75
  r.insert(r.end(), {0x05, 0xDC});            // word F: 1.5
  r.insert(r.end(), {0x00, 0x09});            // word G
  r.insert(r.end(), {24, 5, 17, 9, 30, 15});  // 2024-05-17 09:30:15
  r.push_back(0x00);                          // byte H
  return r;
}

// Long K is the index and long M a hundred times it plus 25: the line reads
// "I,I.25,...".
Bytes EndlessStatistics(uint32_t index) {
  Bytes r;
  PutLong(r, index);
  PutLong(r, 0);
  PutLong(r, index * 100 + 25);
  return r;
}

}  // namespace

std::vector<Bytes> UploadStore::Block(uint32_t index, uint32_t count) const {
  std::vector<Bytes> block;
  if (endless_ != Endless::kNo) {
    // The index runs on past 65535, as a broken scale's does.
    for (uint32_t i = 0; i < count; ++i) {
      block.push_back(endless_ == Endless::kSales ? EndlessSale(index + i)
                                                  : EndlessStatistics(index + i));
    }
    return block;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = static_cast<uint64_t>(index) + i;
    if (at < 1 || at > records_.size()) break;
    block.push_back(records_[at - 1]);
  }
  return block;
}

Reply HandleClearRecords(const Command& command, ScaleState& state) {
  state.uploads.Clear();
  state.store.SetUploads(state.uploads.size());
  return Echo(command, ReplyOk);
}

// The reply carries the records from the asked index on, as many as there are up
// to the asked count; the count byte says how many.
Reply HandleUpload(const Command& command, ScaleState& state) {
  Reply reply = Echo(command, ReplyOk);
  const std::vector<Bytes> block = state.uploads.Block(command.index, command.count);
  reply.count = static_cast<uint8_t>(block.size());
  for (const Bytes& record : block)
    reply.payload.insert(reply.payload.end(), record.begin(), record.end());
  return reply;
}

}  // namespace sim
