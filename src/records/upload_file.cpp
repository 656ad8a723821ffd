/*
 * Appends lines to the output file and can undo a run of them: a mark made before the first append
 * records whether the file existed and how long it was, and its Restore returns to that state.
 * Failures leave as UploadFileError, with the file name at the end of the text.
 */
#include "records/upload_file.h"

#include <cstdio>

#include "platform/platform.h"

namespace nvx::records {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& file_name) {
  throw UploadFileError(what + " " + file_name);
}

bool IsRegularFile(const std::string& file_name) {
  return platform::InspectPath(file_name).kind == platform::PathKind::kRegularFile;
}

}  // namespace

void AppendLine(const std::string& file_name, const std::string& line) {
  // The line break is CR LF on every system.
  if (!platform::AppendToFile(file_name, line + "\r\n")) Fail("cannot append to", file_name);
}

OutputFileMark::OutputFileMark(const std::string& file_name) : file_name_(file_name) {
  const platform::PathInfo info = platform::InspectPath(file_name);
  if (info.kind == platform::PathKind::kOther) Fail("not a regular file:", file_name);
  existed_ = info.kind == platform::PathKind::kRegularFile;
  length_ = info.size;
}

void OutputFileMark::Restore() const {
  if (!IsRegularFile(file_name_)) {
    // Nothing to undo: the first append may have failed before it created the file.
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
