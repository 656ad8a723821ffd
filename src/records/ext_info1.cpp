#include "records/ext_info1.h"

#include <algorithm>

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

// Where the character that starts at `pos` ends.
std::size_t NextChar(const std::string& text, std::size_t pos) {
  const std::size_t width = static_cast<uint8_t>(text[pos]) < 0x7F ? 1 : 2;
  return std::min(pos + width, text.size());
}

struct CutText {
  std::string text;
  int32_t chars;
};

// The text up to its first `max_chars` characters, never splitting one.
CutText CutChars(const std::string& text, int32_t max_chars) {
  std::size_t end = 0;
  int32_t chars = 0;
  while (end < text.size() && chars < max_chars) {
    end = NextChar(text, end);
    ++chars;
  }
  return {text.substr(0, end), chars};
}

bool FillExtInfo1(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  if (!number) return false;
  Put16(record, 0, static_cast<uint32_t>(*number));
  std::size_t at = 2;
  int32_t room = kExtInfo1TotalChars;
  for (int k = 0; k < kExtInfo1Texts; ++k) {
    if (k > 0) {
      record[at] = kExtInfo1MarkerHigh;
      record[at + 1] = kExtInfo1MarkerLow;
      at += 2;
    }
    const CutText text =
        CutChars(Trim(GetField(line, k + 2, separator)), std::min(kExtInfo1TextChars, room));
    FillTextSlots(EncodeScaleText(text.text), record.data() + at, text.chars);
    at += 2 * static_cast<std::size_t>(text.chars);
    room -= text.chars;
  }
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(at), record.end(), 0);
  return true;
}

}  // namespace

const RecordKind kExtInfo1Record{kExtInfo1RecordSize, FillExtInfo1, kExtInfo1Limit};

int32_t CountChars(const std::string& text) {
  const std::string trimmed = Trim(text);
  int32_t chars = 0;
  for (std::size_t pos = 0; pos < trimmed.size(); pos = NextChar(trimmed, pos)) ++chars;
  return chars;
}

void LoadExtInfo1File(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kExtInfo1Record);
}

}  // namespace nvx::records
