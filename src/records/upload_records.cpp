/*
 * Turns the records of an upload reply into comma-separated lines of the output file.
 * DecodeUploadBlock marks the file, runs the decoder for the kind and, if that throws, takes the
 * block's lines out again. Both decoders first check the block's count against the room in the
 * reply, then read the fields in the order they lie in the record, appending one line before
 * reading the next record. RecordReader does not look for the end itself, so that check has to
 * come first.
 */
#include "records/upload_records.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/platform.h"
#include "records/text_fields.h"
#include "records/upload_file.h"

namespace nvx::records {

namespace {

constexpr int32_t kPayloadPosition = 17;  // logical byte 9 of the reply

// Reads the logical bytes of records one after the other, most significant first.
class RecordReader {
 public:
  explicit RecordReader(const link::ReplyBuffer& reply) : reply_(reply) {}

  uint8_t U8() {
    uint8_t b = 0;
    link::GetByte(pos_, b, reply_);
    return b;
  }
  uint16_t U16() {
    // The high part is read in a statement of its own: two reads in one expression could run in
    // either order and swap the bytes.
    const uint16_t high = U8();
    return static_cast<uint16_t>((high << 8) | U8());
  }
  uint32_t U32() {
    const uint32_t high = U16();
    return (high << 16) | U16();
  }
  int32_t S32() { return static_cast<int32_t>(U32()); }

 private:
  const link::ReplyBuffer& reply_;
  int32_t pos_ = kPayloadPosition;
};

// The block's count may claim more records than the frame carries; none of
// them would be real, and the index after the block would skip records.
uint8_t CountCarried(const link::ReplyBuffer& reply, std::size_t record_size) {
  const uint8_t n = link::GetReplyCount(reply);
  const int32_t end = link::ChecksumPosition(reply);
  const std::size_t room =
      end > kPayloadPosition ? static_cast<std::size_t>(end - kPayloadPosition) : 0;
  // A record byte takes two positions in the reply, so a sale record takes 62: with room for 130
  // positions, 130 / 62 = 2 records pass and a count of 3 throws.
  if (n > room / (2 * record_size)) {
    throw UploadBlockError("the reply counts " + std::to_string(n) + " records but carries fewer");
  }
  return n;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= days;
}

bool IsValidTime(int hour, int minute, int second) {
  return hour < 24 && minute < 60 && second < 60;
}

std::string ZeroPadded(int64_t value, int32_t width) {
  return PadText(DecimalText(value), width, "0", "前");
}

}  // namespace

std::string PadText(const std::string& text, int32_t width, const std::string& fill,
                    const std::string& side) {
  if (width < 0) width = 0;
  const auto size = static_cast<int64_t>(text.size());
  if (size > width) return text.substr(text.size() - static_cast<std::size_t>(width));
  std::string padding;
  // Fill is added whole for each missing byte, so the result is exactly Width bytes long only when
  // Fill is a single byte.
  for (int64_t i = size; i < width; ++i) padding += fill;
  if (side == "前") return padding + text;
  if (side == "后") return text + padding;
  return text;
}

std::string DecimalText(int64_t value) { return std::to_string(value); }

std::string DecimalText(double value) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

std::string DecodeRecords(const link::ReplyBuffer& reply, UploadSink& sink) {
  const uint8_t n = CountCarried(reply, kSaleRecordSize);
  RecordReader in(reply);
  std::string identifier;  // the one built last in this block
  int32_t prefix = 0;
  std::string line;
  for (uint8_t i = 0; i < n; ++i) {
    // Record number 1234567 becomes "001234567": prefix 1 and serial "234567". Above nine digits
    // the front ones are dropped.
    const std::string n9 = PadText(DecimalText(int64_t{in.S32()}), 9, "0", "前");
    const std::string serial = n9.substr(3, 6);
    // Only a negative record number gives no integer here: the prefix stays.
    if (const std::optional<int32_t> p = FieldToInt(n9.substr(0, 3))) prefix = *p;

    // With the record number, the reads down to h take exactly kSaleRecordSize bytes. Adding,
    // dropping or reordering one would shift the later fields and records.
    const uint8_t mode = in.U8();
    const uint8_t a = in.U8();
    const uint16_t b = in.U16();
    const int32_t c = in.S32();
    const int32_t d = in.S32();
    const int32_t e = in.S32();
    const uint16_t f = in.U16();
    const uint16_t g = in.U16();
    const uint8_t year_byte = in.U8();
    const uint8_t month_byte = in.U8();
    const uint8_t day_byte = in.U8();
    const uint8_t hour_byte = in.U8();
    const uint8_t minute_byte = in.U8();
    const uint8_t second_byte = in.U8();
    const uint8_t h = in.U8();

    // Out-of-range bytes get a substitute, but month 0, day 0, hour 24, minute 60 and second 60
    // pass through and fail the check below. The record then keeps the identifier of the one
    // before it, empty for the first, and its line is still written.
    const int year = year_byte <= 99 ? 2000 + year_byte : 2016;
    const int month = month_byte > 12 ? 1 : month_byte;
    const int day = day_byte > 31 ? 1 : day_byte;
    const int hour = hour_byte > 24 ? 1 : hour_byte;
    const int minute = minute_byte > 60 ? 0 : minute_byte;
    const int second = second_byte > 60 ? 1 : second_byte;
    if (IsValidDate(year, month, day) && IsValidTime(hour, minute, second)) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                    second);
      identifier = stamp + ZeroPadded(prefix, 3) + PadText(serial, 6, "0", "前");
    } else {
      platform::ShowMessage("流水号错");  // whatever ShowMsg holds
    }

    // Mode 5 gives mode_t 1 and mode_u 1. An f of 250 is then written as "250"; with any other
    // mode_t it is written as "0.25".
    const int mode_t = mode & 0x03;
    const int mode_u = (mode >> 2) & 0x07;
    line = identifier + ',' + DecimalText(int64_t{c}) + ',' + DecimalText(int64_t{mode_t}) + ',' +
           DecimalText(d / 100.0) + ',' +
           (mode_t == 1 ? DecimalText(int64_t{f}) : DecimalText(f / 1000.0)) + ',' +
           DecimalText(e / 100.0) + ',' + DecimalText(int64_t{mode_u}) + ',' +
           DecimalText(int64_t{g}) + ',' + DecimalText(int64_t{h}) + ',' + DecimalText(int64_t{b}) +
           ',' + DecimalText(int64_t{a}) + ',' + sink.address;
    AppendLine(sink.file_name, line);
    ++sink.count;
  }
  return line;
}

std::string DecodeStatistics(const link::ReplyBuffer& reply, UploadSink& sink) {
  const uint8_t n = CountCarried(reply, kStatisticsRecordSize);
  RecordReader in(reply);
  std::string line;
  for (uint8_t i = 0; i < n; ++i) {
    const int32_t k = in.S32();
    // The call must stay, since it moves the reader past these four bytes; without it m would be
    // read from them.
    in.U32();  // not used
    const int32_t m = in.S32();
    line = DecimalText(int64_t{k}) + ',' + DecimalText(m / 100.0) + ',' + sink.address;
    AppendLine(sink.file_name, line);
    ++sink.count;
  }
  return line;
}

bool DecodeUploadBlock(const link::ReplyBuffer& reply, UploadKind kind, UploadSink& sink) {
  const int32_t counted = sink.count;
  // Optional, so that making the mark has its own try block while the mark lives on for Restore.
  std::optional<OutputFileMark> mark;
  try {
    mark.emplace(sink.file_name);
  } catch (const UploadFileError&) {
    return false;  // a name that holds no regular file cannot take the block either
  }
  try {
    if (kind == UploadKind::kSales) {
      DecodeRecords(reply, sink);
    } else {
      DecodeStatistics(reply, sink);
    }
    return true;
  } catch (const UploadBlockError&) {
  } catch (const UploadFileError&) {
  }
  // The block is asked for again: its lines must not stand twice. A file that
  // cannot be put back ends the call.
  try {
    mark->Restore();
  } catch (const UploadFileError& e) {
    throw UploadLinesLeftError(e.what());
  }
  // Reset only once the file is cut back: if the third append fails after a count of 10, it goes
  // from 12 back to 10. When Restore throws, the count still includes the lines written.
  sink.count = counted;
  return false;
}

}  // namespace nvx::records
