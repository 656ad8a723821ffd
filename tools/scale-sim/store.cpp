/*
 * Keeps what the handlers stored, by command code, and mirrors it to a text file. A change that
 * the file shows sets dirty_, and Flush then rewrites the whole file once, however many changes
 * came before it. The ordered maps list commands and indices in ascending order, so the lines do
 * not depend on the order of arrival, closings apart.
 */
#include "store.h"

#include <cstdio>
#include <fstream>

namespace sim {
namespace {

std::string Code(uint8_t cmd) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", cmd);
  return text;
}

}  // namespace

void Store::CountAccepted(uint8_t cmd) {
  ++commands_[cmd].accepted;
  dirty_ = true;
}

void Store::PutRecords(uint8_t cmd, uint32_t index, const std::vector<Bytes>& records) {
  Command& c = commands_[cmd];
  if (!c.download_open) {
    c.records.clear();
    c.download_open = true;
  }
  for (size_t i = 0; i < records.size(); ++i)
    c.records[index + static_cast<uint32_t>(i)] = records[i];
  dirty_ = true;
}

void Store::Close(uint8_t cmd, uint32_t index) {
  Command& c = commands_[cmd];
  c.download_open = false;
  // The map holds distinct indices, so a re-sent record does not raise the count: records 1, 2, 2
  // and 3 make 3, and a closing index of 3 is ok.
  c.closings.push_back({index, c.records.size(), index == c.records.size()});
  dirty_ = true;
}

void Store::PutPayload(uint8_t cmd, const Bytes& payload) {
  Command& c = commands_[cmd];
  c.has_payload = true;
  c.payload = payload;
  dirty_ = true;
}

void Store::PutDecoded(uint8_t cmd, const std::string& text) {
  commands_[cmd].decoded = text;
  dirty_ = true;
}

void Store::SetUploads(size_t n) {
  if (n == uploads_) return;
  uploads_ = n;
  dirty_ = true;
}

void Store::EndConnection() {
  // Records stay readable; the next PutRecords of a command clears them.
  for (auto& entry : commands_) entry.second.download_open = false;
}

void Store::Flush() {
  if (dirty_) Write();
}

void Store::Write() {
  dirty_ = false;
  if (path_.empty()) return;
  const std::string temp = path_ + ".new";
  {
    // The stream lives in this inner block so that it is flushed and closed before the rename.
    std::ofstream out(temp, std::ios::trunc);
    for (const auto& [cmd, c] : commands_) {
      const std::string code = Code(cmd);
      if (c.accepted != 0) out << "accepted " << code << ' ' << c.accepted << '\n';
      for (const auto& [index, record] : c.records) {
        out << "record " << code << ' ' << index;
        if (!record.empty()) out << ' ' << Hex(record);
        out << '\n';
      }
      for (const Closing& closing : c.closings) {
        out << "closing " << code << ' ' << closing.index << ' ' << closing.received << ' '
            << (closing.ok ? "ok" : "bad") << '\n';
      }
      if (c.has_payload) {
        out << "payload " << code;
        if (!c.payload.empty()) out << ' ' << Hex(c.payload);
        out << '\n';
      }
      if (!c.decoded.empty()) out << "decoded " << code << ' ' << c.decoded << '\n';
    }
    out << "uploads " << uploads_ << '\n';
  }
  std::rename(temp.c_str(), path_.c_str());
}

}  // namespace sim
