// The records of one download: fixed-size blocks of wire bytes in the order of
// the accepted lines, read by a loader and cut into frames by a builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/frame_codec.h"

namespace nvx::records {

class RecordList {
 public:
  // Appends one record; every record of a list has the size of the first.
  void Append(const std::vector<uint8_t>& record);
  // Appends records of zero bytes until the list holds `count`.
  void ZeroFill(std::size_t count, std::size_t record_size);

  std::size_t size() const { return record_size_ == 0 ? 0 : bytes_.size() / record_size_; }
  bool empty() const { return size() == 0; }
  std::size_t record_size() const { return record_size_; }
  // Record p + 1 of the download (p counted from 0).
  const uint8_t* At(std::size_t p) const { return bytes_.data() + p * record_size_; }

 private:
  std::size_t record_size_ = 0;
  std::vector<uint8_t> bytes_;
};

// How one kind of record is read from the host's file.
struct RecordKind {
  std::size_t record_size;  // wire bytes per record
  // Fills one record from a host line (never blank); false drops the line.
  bool (*fill)(const std::string& line, uint8_t separator, std::vector<uint8_t>& record);
  std::size_t limit = 0;       // stop reading once the list holds this many; 0: no limit
  std::size_t table_size = 0;  // fixed-size tables: zero records up to this size
};

// Raised when the host's file cannot be opened or read.
class InputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Cuts a host file, handed over in pieces of any size, into its lines: a line
// ends at LF, every CR is dropped from it, the last line needs no LF, and a
// byte 0x1A ends the file, so that no piece is asked for after it.
class LineSplitter {
 public:
  // The next piece of the file, valid until the next call; an empty piece is
  // its end.
  using Source = std::function<std::string_view()>;

  explicit LineSplitter(Source source) : source_(std::move(source)) {}
  // The next line without its LF; false once the file has ended.
  bool Next(std::string& line);

 private:
  Source source_;
  std::string_view piece_;
  bool ended_ = false;
};

// The pieces in which a host file is read: memory follows the records kept and
// the longest line, never the file's size.
constexpr std::size_t kReadChunk = 64 * 1024;

// Reads the host's file into the list, one record per accepted line, its
// fields split at `separator`; reading stops in the piece that holds the line
// that reaches the kind's limit.
void LoadRecords(RecordList& list, const std::string& file_name, const RecordKind& kind,
                 uint8_t separator, std::size_t chunk = kReadChunk);
// The same from the file's bytes already in memory, cut into pieces as a file is.
void LoadRecordText(RecordList& list, std::string_view text, const RecordKind& kind,
                    uint8_t separator, std::size_t chunk = kReadChunk);

// What a data frame took of the list.
struct DataFrame {
  int32_t length;   // characters, STX to ETX
  uint8_t records;  // records carried: `per_frame`, or those left for the last frame
};

// Writes the data frame of records `first` (from 1) on, at most `per_frame` of
// them, from position 0 of `buffer`.
DataFrame BuildDataFrame(const RecordList& list, const link::FrameHead& head, uint16_t first,
                         uint8_t per_frame, std::vector<uint8_t>& buffer);

// The frame after the last data frame: index `sent`, count 0. Returns its length.
int32_t BuildClosingFrame(const link::FrameHead& head, uint16_t sent, std::vector<uint8_t>& buffer);

// Big-endian writers for filling records.
inline void Put16(std::vector<uint8_t>& r, std::size_t at, uint32_t v) {
  r[at] = static_cast<uint8_t>(v >> 8);
  r[at + 1] = static_cast<uint8_t>(v);
}
inline void Put32(std::vector<uint8_t>& r, std::size_t at, uint32_t v) {
  r[at] = static_cast<uint8_t>(v >> 24);
  r[at + 1] = static_cast<uint8_t>(v >> 16);
  r[at + 2] = static_cast<uint8_t>(v >> 8);
  r[at + 3] = static_cast<uint8_t>(v);
}

}  // namespace nvx::records
