// Uploaded records into text lines: sale records (31 bytes, kind "d" scales)
// and statistics records (12 bytes, every other kind), one comma-separated
// line per record, appended to the upload's output file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "link/frame_codec.h"

namespace nvx::records {

constexpr std::size_t kSaleRecordSize = 31;
constexpr std::size_t kStatisticsRecordSize = 12;

// Fills Text to Width with Fill in front (Side "前") or behind (Side "后"); a
// longer Text keeps its last Width bytes. Any other Side leaves a short Text as it is.
std::string PadText(const std::string& text, int32_t width, const std::string& fill,
                    const std::string& side);

// An integer in decimal, or a quotient in the general format: at most 15
// significant digits, no trailing zeros, the point as decimal separator.
std::string DecimalText(int64_t value);
std::string DecimalText(double value);

// What an upload's sale records (of a kind "d" scale) or statistics (of any
// other kind) become.
enum class UploadKind { kSales, kStatistics };

// Where the decoded lines go: the output file, the address text that ends
// every line (empty over a serial link), and the count of lines written.
struct UploadSink {
  std::string file_name;
  std::string address;
  int32_t count = 0;
};

// A block that cannot be taken: its count claims records that the frame does
// not carry. Nothing of it has been written.
class UploadBlockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decode the block of an accepted upload reply: one line per record appended
// to the sink's file, its count counted up per line written. They return the
// last line built. A line that cannot be written throws UploadFileError, with
// the lines before it left in the file; a count beyond the records carried
// throws UploadBlockError before any line.
std::string DecodeRecords(const link::ReplyBuffer& reply, UploadSink& sink);
std::string DecodeStatistics(const link::ReplyBuffer& reply, UploadSink& sink);

// A failed block whose lines could not be taken back out of the output file:
// the file may hold some of them, and a further attempt would add to them.
class UploadLinesLeftError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The decoder of the kind, all or nothing: a block that fails leaves the
// sink's file and count as they were before it, and gives false; when its
// lines cannot be taken out again it throws UploadLinesLeftError.
bool DecodeUploadBlock(const link::ReplyBuffer& reply, UploadKind kind, UploadSink& sink);

}  // namespace nvx::records
