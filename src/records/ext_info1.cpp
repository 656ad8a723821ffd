#include "records/ext_info1.h"

#include <algorithm>
#include <array>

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

// How many characters of each text the record takes: each at most 127 and all
// four at most 252, allotted in order; then every text that has characters
// keeps at least one, taken from the earliest text that can spare one.
std::array<int32_t, kExtInfo1Texts> Shares(const std::array<int32_t, kExtInfo1Texts>& chars) {
  std::array<int32_t, kExtInfo1Texts> shares{};
  int32_t room = kExtInfo1TotalChars;
  for (int k = 0; k < kExtInfo1Texts; ++k) {
    shares[k] = std::min({chars[k], kExtInfo1TextChars, room});
    room -= shares[k];
  }
  for (int k = 0; k < kExtInfo1Texts; ++k) {
    if (chars[k] == 0 || shares[k] > 0) continue;
    for (int giver = 0; giver < k; ++giver) {
      if (shares[giver] > 1) {
        --shares[giver];
        ++shares[k];
        break;
      }
    }
  }
  return shares;
}

bool FillExtInfo1(const std::string& line, uint8_t separator, std::vector<uint8_t>& record) {
  const auto number = FieldToInt(GetField(line, 1, separator));
  if (!number) return false;
  Put16(record, 0, static_cast<uint32_t>(*number));
  std::array<std::string, kExtInfo1Texts> texts;
  std::array<int32_t, kExtInfo1Texts> chars{};
  for (int k = 0; k < kExtInfo1Texts; ++k) {
    texts[k] = Trim(GetField(line, k + 2, separator));
    chars[k] = CountChars(texts[k]);
  }
  const std::array<int32_t, kExtInfo1Texts> shares = Shares(chars);
  std::size_t at = 2;
  for (int k = 0; k < kExtInfo1Texts; ++k) {
    if (k > 0) {
      record[at] = kExtInfo1MarkerHigh;
      record[at + 1] = kExtInfo1MarkerLow;
      at += 2;
    }
    const CutText text = CutChars(texts[k], shares[k]);
    FillTextSlots(EncodeScaleText(text.text), record.data() + at, text.chars);
    at += 2 * static_cast<std::size_t>(text.chars);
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

}  // namespace nvx::records
