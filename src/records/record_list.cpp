#include "records/record_list.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "link/frame_codec.h"
#include "platform/platform.h"
#include "records/text_fields.h"

namespace nvx::records {

void RecordList::Append(const std::vector<uint8_t>& record) {
  if (record_size_ == 0) record_size_ = record.size();
  if (record.size() != record_size_ || record_size_ == 0) {
    throw std::logic_error("records of one list differ in size");
  }
  bytes_.insert(bytes_.end(), record.begin(), record.end());
}

void RecordList::ZeroFill(std::size_t count, std::size_t record_size) {
  if (record_size_ == 0) record_size_ = record_size;
  if (size() < count) bytes_.resize(count * record_size_, 0);
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file, byte for byte.
std::string ReadHostFile(const std::string& file_name) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_name.c_str(), "rb"));
  if (!file) throw InputFileError("cannot open " + file_name);
  std::string text;
  // Room for the whole file at once, so that a large file is not copied again
  // at each doubling. Only a hint: reading still goes on to the end whatever
  // the size said, and a size beyond any host file (a folder's can read as
  // LONG_MAX) is not taken.
  constexpr long kLargestHint = 256L * 1024 * 1024;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) throw InputFileError("cannot read " + file_name);
    if (size > 0 && size <= kLargestHint) text.reserve(static_cast<std::size_t>(size));
  }
  char chunk[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
  if (std::ferror(file.get())) throw InputFileError("cannot read " + file_name);
  return text;
}

// Cuts the next line off `text` from `pos`: it ends at LF, and a CR in it is dropped.
bool NextLine(const std::string& text, std::size_t& pos, std::string& line) {
  if (pos >= text.size()) return false;
  std::size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  const std::size_t cr = text.find('\r', pos);
  if (cr >= end) {
    line.assign(text, pos, end - pos);
  } else {
    line.assign(text, pos, cr - pos);
    for (std::size_t i = cr + 1; i < end; ++i) {
      if (text[i] != '\r') line.push_back(text[i]);
    }
  }
  pos = end + 1;
  return true;
}

// True when the line's trimmed text is empty: every byte is 0x20 or below.
bool IsBlankLine(const std::string& line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return static_cast<uint8_t>(c) <= 0x20; });
}

}  // namespace

void LoadRecords(RecordList& list, const std::string& file_name, const RecordKind& kind) {
  LoadRecordText(list, ReadHostFile(file_name), kind);
}

void LoadRecordText(RecordList& list, std::string text, const RecordKind& kind) {
  // A 0x1A ends a text file.
  const std::size_t eof = text.find('\x1A');
  if (eof != std::string::npos) text.resize(eof);
  const uint8_t separator = link::Link().FieldSeparator;
  std::vector<uint8_t> record;
  std::string line;
  std::size_t pos = 0;
  while (!(kind.limit != 0 && list.size() >= kind.limit) && NextLine(text, pos, line)) {
    if (IsBlankLine(line)) continue;
    record.assign(kind.record_size, 0);
    if (!kind.fill(line, separator, record)) continue;
    list.Append(record);
    if (kind.limit != 0 && list.size() >= kind.limit) break;
    platform::DispatchMessages();
  }
  if (kind.table_size != 0) list.ZeroFill(kind.table_size, kind.record_size);
}

void BuildDataFrame(const RecordList& list, link::LinkState& s) {
  const std::size_t first = s.RecordIndex;  // 1-based
  const std::size_t left = list.size() - (first - 1);
  if (left < s.RecordsPerFrame) s.RecordsPerFrame = static_cast<uint8_t>(left);
  const uint8_t n = s.RecordsPerFrame;

  link::FrameWriter frame(s.FrameBuffer);
  frame.Head(static_cast<uint8_t>(s.HeaderByte), static_cast<uint8_t>(s.ScaleNoByte),
             static_cast<uint8_t>(s.CommandCode), s.RecordIndex, n);
  s.RecordIndex = static_cast<uint16_t>(s.RecordIndex + n);
  for (std::size_t p = first - 1; p < first - 1 + n; ++p) {
    frame.Bytes(list.At(p), list.record_size());
  }
  s.FrameLength = frame.Finish();
}

void BuildClosingFrame(link::LinkState& s) {
  link::BuildShortFrame(static_cast<uint8_t>(s.HeaderByte), static_cast<uint8_t>(s.ScaleNoByte),
                        static_cast<uint8_t>(s.CommandCode), 0,
                        static_cast<uint16_t>(s.RecordIndex - 1), s.FrameBuffer, s.FrameLength);
}

}  // namespace nvx::records
