// The scale's stored sale or statistics records, which the upload command
// fetches block by block and the clear-records command empties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wire.h"

namespace sim {

class UploadStore {
 public:
  // One record a line in hex; blank lines and lines from '#' are skipped.
  // False with *error set when the file cannot be read or a line is no hex.
  bool Load(const std::string& path, std::string* error);

  // An endless store instead, as a broken scale has: every block full, at any
  // index, of records made from their index (31-byte sale records, or 12-byte
  // statistics records). Clearing it changes nothing.
  void MakeEndless(bool sales) { endless_ = sales ? Endless::kSales : Endless::kStatistics; }

  // Up to `count` records from the 1-based `index` on.
  std::vector<Bytes> Block(uint32_t index, uint32_t count) const;
  void Clear() { records_.clear(); }
  // What the store file shows for an endless store: every index a request can name.
  static constexpr size_t kEndlessSize = 65535;
  size_t size() const { return endless_ != Endless::kNo ? kEndlessSize : records_.size(); }

 private:
  enum class Endless { kNo, kSales, kStatistics };
  std::vector<Bytes> records_;
  Endless endless_ = Endless::kNo;
};

}  // namespace sim
