/*
 * Turns a host file, or the same bytes in memory, into fixed-size records and cuts those into
 * frames. Both loaders wrap their bytes in a source for LineSplitter and pass it to LoadLines,
 * where the kind's fill function converts each line that is not blank and Append stores the
 * accepted ones. Loading has to finish before BuildDataFrame is called, since it copies records
 * straight from the list by position.
 */
#include "records/record_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "link/frame_codec.h"
#include "platform/platform.h"
#include "records/text_fields.h"

namespace nvx::records {

// The first record fixes the size for the whole list; an empty one throws, because size() divides
// by that size.
void RecordList::Append(const std::vector<uint8_t>& record) {
  if (record_size_ == 0) record_size_ = record.size();
  if (record.size() != record_size_ || record_size_ == 0) {
    throw std::logic_error("records of one list differ in size");
  }
  bytes_.insert(bytes_.end(), record.begin(), record.end());
}

// A size already set by Append wins over `record_size`. Ten 5-byte records filled up to 176 grow
// from 50 to 880 bytes; a list that already holds `count` stays as it is.
void RecordList::ZeroFill(std::size_t count, std::size_t record_size) {
  if (record_size_ == 0) record_size_ = record_size;
  if (size() < count) bytes_.resize(count * record_size_, 0);
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Appends `bytes` to the line without the CRs among them.
void AppendWithoutCr(std::string& line, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto* cr = static_cast<const char*>(std::memchr(bytes.data(), '\r', bytes.size()));
    if (cr == nullptr) {
      line.append(bytes);
      return;
    }
    const auto n = static_cast<std::size_t>(cr - bytes.data());
    line.append(bytes.data(), n);
    bytes.remove_prefix(n + 1);
  }
}

// True when the line's trimmed text is empty: every byte is 0x20 or below.
bool IsBlankLine(const std::string& line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return static_cast<uint8_t>(c) <= 0x20; });
}

bool Full(const RecordList& list, const RecordKind& kind) {
  return kind.limit != 0 && list.size() >= kind.limit;
}

// The one loader loop, whatever the bytes come from.
void LoadLines(RecordList& list, LineSplitter lines, const RecordKind& kind, uint8_t separator) {
  std::vector<uint8_t> record;
  std::string line;
  while (!Full(list, kind) && lines.Next(line)) {
    if (IsBlankLine(line)) continue;
    // Zeroed for every line, so bytes written by a fill that then failed cannot leak into the next
    // record.
    record.assign(kind.record_size, 0);
    if (!kind.fill(line, separator, record)) continue;
    list.Append(record);
    if (Full(list, kind)) break;
    platform::DispatchMessages();
  }
  // Runs even when no line was accepted, so a table kind then yields all zero records.
  if (kind.table_size != 0) list.ZeroFill(kind.table_size, kind.record_size);
}

}  // namespace

bool LineSplitter::Next(std::string& line) {
  line.clear();
  bool started = false;  // the line holds a byte, if only a CR
  for (;;) {
    if (piece_.empty()) {
      if (ended_) return started;
      piece_ = source_();
      if (piece_.empty()) {
        ended_ = true;
        return started;
      }
      // A 0x1A ends a text file.
      if (const void* eof = std::memchr(piece_.data(), '\x1A', piece_.size())) {
        // Bytes before the 0x1A still form lines; if it comes first, the piece is empty and the
        // next turn returns through `ended_`.
        piece_ = piece_.substr(
            0, static_cast<std::size_t>(static_cast<const char*>(eof) - piece_.data()));
        ended_ = true;
      }
      continue;
    }
    started = true;
    const auto* lf = static_cast<const char*>(std::memchr(piece_.data(), '\n', piece_.size()));
    if (lf == nullptr) {  // the line goes on in the next piece
      AppendWithoutCr(line, piece_);
      // The bytes were copied into `line` first, since the next source call may overwrite the
      // buffer that the piece points into.
      piece_ = {};
      continue;
    }
    const auto n = static_cast<std::size_t>(lf - piece_.data());
    AppendWithoutCr(line, piece_.substr(0, n));
    piece_.remove_prefix(n + 1);
    return true;
  }
}

void LoadRecords(RecordList& list, const std::string& file_name, const RecordKind& kind,
                 uint8_t separator, std::size_t chunk) {
  // Binary mode leaves CR and 0x1A in the data for LineSplitter to handle.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_name.c_str(), "rb"));
  if (!file) throw InputFileError("cannot open " + file_name);
  // At least one byte, because a read of none would look like the end of the file.
  std::vector<char> buffer(std::max<std::size_t>(chunk, 1));
  LoadLines(list, LineSplitter([&]() -> std::string_view {
              const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
              // A failed read can also return no bytes; without this check it would pass for the
              // end of the file. Records appended before the throw stay in the list.
              if (std::ferror(file.get())) throw InputFileError("cannot read " + file_name);
              return {buffer.data(), n};
            }),
            kind, separator);
}

void LoadRecordText(RecordList& list, std::string_view text, const RecordKind& kind,
                    uint8_t separator, std::size_t chunk) {
  chunk = std::max<std::size_t>(chunk, 1);
  LoadLines(list, LineSplitter([&text, chunk] {
              const std::string_view piece = text.substr(0, chunk);
              text.remove_prefix(piece.size());
              return piece;
            }),
            kind, separator);
}

DataFrame BuildDataFrame(const RecordList& list, const link::FrameHead& head, uint16_t first,
                         uint8_t per_frame, std::vector<uint8_t>& buffer) {
  // `first` must lie between 1 and size() + 1, or the unsigned subtraction wraps. With 25 records,
  // `first` 21 and `per_frame` 10, 5 are left and the frame carries 5.
  const std::size_t left = list.size() - (first - 1u);
  const auto n = static_cast<uint8_t>(std::min<std::size_t>(per_frame, left));

  link::FrameWriter frame(buffer);
  frame.Head(head.header, head.station, head.command, first, n);
  for (std::size_t p = first - 1u; p < first - 1u + n; ++p) {
    frame.Bytes(list.At(p), list.record_size());
  }
  return {frame.Finish(), n};
}

int32_t BuildClosingFrame(const link::FrameHead& head, uint16_t sent,
                          std::vector<uint8_t>& buffer) {
  int32_t length = 0;
  link::BuildShortFrame(head.header, head.station, head.command, 0, sent, buffer, length);
  return length;
}

}  // namespace nvx::records
