#include "records/upload_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace nvx::records {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Fail(const std::string& what, const std::string& file_name) {
  throw UploadFileError(what + " " + file_name + ": " + std::strerror(errno));
}

}  // namespace

void WriteLineToFile(std::FILE* file, const std::string& line) {
  // Binary mode: the line break is CR LF on every system.
  static constexpr char kLineBreak[] = "\r\n";
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() ||
      std::fwrite(kLineBreak, 1, 2, file) != 2 || std::fflush(file) != 0) {
    throw UploadFileError(std::string("cannot write: ") + std::strerror(errno));
  }
}

void AppendLine(const std::string& file_name, const std::string& line) {
  errno = 0;
  File file(std::fopen(file_name.c_str(), "ab"));  // creates the file when it is missing
  if (!file) Fail("cannot open", file_name);
  WriteLineToFile(file.get(), line);
  if (std::fclose(file.release()) != 0) Fail("cannot close", file_name);
}

OutputFileMark::OutputFileMark(const std::string& file_name) : file_name_(file_name) {
  if (!platform::FileExists(file_name)) return;
  File file(std::fopen(file_name.c_str(), "rb"));
  if (!file) Fail("cannot open", file_name);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) Fail("cannot read", file_name);
  const long length = std::ftell(file.get());
  if (length < 0) Fail("cannot read", file_name);
  existed_ = true;
  length_ = static_cast<uint64_t>(length);
}

void OutputFileMark::Restore() const {
  if (!platform::FileExists(file_name_)) {
    if (!existed_) return;
    Fail("lost", file_name_);
  }
  if (!existed_) {
    if (std::remove(file_name_.c_str()) != 0) Fail("cannot remove", file_name_);
    return;
  }
  if (!platform::TruncateFile(file_name_, length_)) Fail("cannot cut back", file_name_);
}

}  // namespace nvx::records
