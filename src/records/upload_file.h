// The upload's output file: one line appended at a time, each written whole and
// the file closed again, so every counted line is in it whenever the call ends.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nvx::records {

// A line that could not be written, or a file that could not be put back.
class UploadFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends Line and CR LF to FileName, creating the file when it does not exist.
// Throws UploadFileError when the file cannot be opened or written, or is not a
// regular file.
void AppendLine(const std::string& file_name, const std::string& line);

// The output file as it stood before a block, so that a block that fails can
// take its lines back out. Throws UploadFileError when the name holds something
// other than a regular file, which cannot take a block.
class OutputFileMark {
 public:
  explicit OutputFileMark(const std::string& file_name);

  // Cuts the file back to its earlier length, or removes it when it did not
  // exist. Throws UploadFileError when it cannot.
  void Restore() const;

 private:
  std::string file_name_;
  bool existed_ = false;
  uint64_t length_ = 0;
};

}  // namespace nvx::records
