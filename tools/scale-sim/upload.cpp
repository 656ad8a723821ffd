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

std::vector<Bytes> UploadStore::Block(uint32_t index, uint32_t count) const {
  std::vector<Bytes> block;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = static_cast<uint64_t>(index) + i;
    if (at < 1 || at > records_.size()) break;
    block.push_back(records_[at - 1]);
  }
  return block;
}

Reply HandleClearRecords(const Command& command, ScaleState& state) {
  state.uploads.Clear();
  state.store.SetUploads(0);
  return Echo(command, kReplyOk);
}

// The reply carries the records from the asked index on, as many as there are up
// to the asked count; the count byte says how many.
Reply HandleUpload(const Command& command, ScaleState& state) {
  Reply reply = Echo(command, kReplyOk);
  const std::vector<Bytes> block = state.uploads.Block(command.index, command.count);
  reply.count = static_cast<uint8_t>(block.size());
  for (const Bytes& record : block)
    reply.payload.insert(reply.payload.end(), record.begin(), record.end());
  return reply;
}

}  // namespace sim
