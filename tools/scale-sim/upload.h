// The scale's stored sale or statistics records, which the upload command
// fetches block by block and the clear-records command empties.
#pragma once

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

  // Up to `count` records from the 1-based `index` on.
  std::vector<Bytes> Block(uint32_t index, uint32_t count) const;
  void Clear() { records_.clear(); }
  size_t size() const { return records_.size(); }

 private:
  std::vector<Bytes> records_;
};

}  // namespace sim
