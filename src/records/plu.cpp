#include "records/plu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "records/scale_text.h"
#include "records/text_fields.h"

namespace nvx::records {

namespace {

enum class Conv {
  kInt8,
  kInt16,
  kInt32,
  kCode,  // 12 digits: the last 8 as 32 bits, then the first 4 as 16 bits
  kText12,
  kText16,
  kHundredths,
  kField7,
};

// What a field that does not convert does to its line.
enum class OnFail { kDrop, kZero };

struct PluField {
  int32_t field;
  Conv conv;
  OnFail on_fail;
};

constexpr auto D = OnFail::kDrop;
constexpr auto Z = OnFail::kZero;

// The fields of each format, in wire order.
constexpr PluField kFieldsA[] = {
    {1, Conv::kInt32, D}, {2, Conv::kCode, D},   {3, Conv::kText12, D}, {4, Conv::kHundredths, D},
    {5, Conv::kInt16, D}, {6, Conv::kInt8, D},   {7, Conv::kField7, D}, {8, Conv::kInt8, D},
    {9, Conv::kInt16, D}, {10, Conv::kInt16, D}, {11, Conv::kInt16, D}, {12, Conv::kInt8, D},
    {13, Conv::kInt8, D}, {14, Conv::kInt16, D}, {15, Conv::kInt8, D},
};

constexpr PluField kFieldsB[] = {
    {1, Conv::kInt32, D}, {2, Conv::kCode, D},   {3, Conv::kText12, D}, {4, Conv::kHundredths, D},
    {5, Conv::kInt16, D}, {6, Conv::kInt8, D},   {7, Conv::kField7, D}, {8, Conv::kInt8, D},
    {9, Conv::kInt16, D}, {10, Conv::kInt16, D}, {11, Conv::kInt16, D}, {12, Conv::kInt8, D},
    {13, Conv::kInt8, D}, {14, Conv::kInt16, D}, {15, Conv::kInt8, D},  {16, Conv::kInt8, D},
    {17, Conv::kInt8, D},
};

constexpr PluField kFieldsC[] = {
    {1, Conv::kInt32, D},   {2, Conv::kCode, D},   {3, Conv::kText16, D}, {5, Conv::kHundredths, Z},
    {6, Conv::kInt16, D},   {7, Conv::kInt8, D},   {8, Conv::kInt16, Z},  {9, Conv::kInt8, D},
    {10, Conv::kInt16, D},  {11, Conv::kInt16, D}, {12, Conv::kInt16, D}, {13, Conv::kInt8, D},
    {14, Conv::kInt16, D},  {15, Conv::kInt8, D},  {16, Conv::kInt8, D},  {17, Conv::kInt8, D},
    {18, Conv::kInt8, D},   {19, Conv::kInt16, D}, {20, Conv::kInt32, D}, {21, Conv::kText12, D},
    {22, Conv::kText12, D},
};

constexpr PluField kFieldsCLong[] = {
    {1, Conv::kInt32, D},      {2, Conv::kCode, D},    {3, Conv::kText16, D}, {4, Conv::kInt16, Z},
    {5, Conv::kHundredths, Z}, {6, Conv::kInt16, D},   {7, Conv::kInt8, D},   {8, Conv::kInt16, Z},
    {9, Conv::kInt8, D},       {10, Conv::kInt16, D},  {11, Conv::kInt16, D}, {12, Conv::kInt16, D},
    {13, Conv::kInt8, D},      {14, Conv::kInt16, D},  {15, Conv::kInt8, D},  {16, Conv::kInt8, D},
    {17, Conv::kInt8, D},      {18, Conv::kInt8, D},   {19, Conv::kInt16, D}, {20, Conv::kInt32, D},
    {21, Conv::kText12, D},    {22, Conv::kText12, D}, {23, Conv::kInt16, Z},
};

// The writers take a plain pointer: stores through the vector would make the
// compiler reload its data pointer after each byte.
void PutNumber(uint8_t*& out, uint32_t v, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  out += bytes;
}

void PutText(uint8_t*& out, std::string_view text, int32_t slots) {
  PutScaleText(text, out, slots);
  out += 2 * static_cast<std::size_t>(slots);
}

// Stores one field at `out`, which advances; false when it does not convert.
bool PutField(const PluField& f, std::string_view text, uint8_t*& out) {
  auto put_int = [&](std::size_t bytes) {
    const std::optional<int32_t> v = FieldToInt(text);
    PutNumber(out, static_cast<uint32_t>(v.value_or(0)), bytes);
    return v.has_value();
  };
  switch (f.conv) {
    case Conv::kInt8:
      return put_int(1);
    case Conv::kInt16:
      return put_int(2);
    case Conv::kInt32:
      return put_int(4);
    case Conv::kCode: {
      // The field padded on the left with '0' to 12 bytes, or cut to its first 12.
      char code[12];
      const std::size_t n = std::min<std::size_t>(text.size(), 12);
      std::fill(code, code + (12 - n), '0');
      std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), code + (12 - n));
      const std::optional<int32_t> low = FieldToInt(std::string_view(code + 4, 8));
      const std::optional<int32_t> high = FieldToInt(std::string_view(code, 4));
      PutNumber(out, static_cast<uint32_t>(low.value_or(0)), 4);
      PutNumber(out, static_cast<uint32_t>(high.value_or(0)), 2);
      return low && high;
    }
    case Conv::kText12:
      PutText(out, text, 12);
      return true;
    case Conv::kText16:
      PutText(out, text, 16);
      return true;
    case Conv::kHundredths: {
      const std::optional<int32_t> v = PluHundredths(text);
      PutNumber(out, static_cast<uint32_t>(v.value_or(0)), 4);
      return v.has_value();
    }
    case Conv::kField7: {
      const std::optional<int32_t> v = PluField7(text);
      PutNumber(out, static_cast<uint32_t>(v.value_or(0)), 2);
      return v.has_value();
    }
  }
  return false;
}

// The number of fields that a format reads from a line.
template <std::size_t N>
constexpr std::size_t LastField(const PluField (&fields)[N]) {
  std::size_t last = 0;
  for (const PluField& f : fields) last = std::max(last, static_cast<std::size_t>(f.field));
  return last;
}

constexpr std::size_t kMostPluFields = 23;
static_assert(LastField(kFieldsA) <= kMostPluFields && LastField(kFieldsB) <= kMostPluFields &&
              LastField(kFieldsC) <= kMostPluFields && LastField(kFieldsCLong) <= kMostPluFields);

template <std::size_t N>
bool FillPlu(const PluField (&fields)[N], std::size_t last, const std::string& line,
             uint8_t separator, std::vector<uint8_t>& record) {
  // One pass over the line, into views on the stack: a PLU line has up to 23 fields.
  std::array<std::string_view, kMostPluFields> texts;
  GetFields(line, separator, last, texts.data());
  uint8_t* const begin = record.data();
  uint8_t* out = begin;
  for (const PluField& f : fields) {
    const std::string_view text = texts[static_cast<std::size_t>(f.field) - 1];
    if (!PutField(f, text, out) && f.on_fail == OnFail::kDrop) return false;
  }
  const auto at = static_cast<std::size_t>(out - begin);
  record[at] = PluRecordChecksum(begin, at);
  return true;
}

bool FillA(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  static constexpr std::size_t kLast = LastField(kFieldsA);
  return FillPlu(kFieldsA, kLast, line, sep, r);
}
bool FillB(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  static constexpr std::size_t kLast = LastField(kFieldsB);
  return FillPlu(kFieldsB, kLast, line, sep, r);
}
bool FillC(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  static constexpr std::size_t kLast = LastField(kFieldsC);
  return FillPlu(kFieldsC, kLast, line, sep, r);
}
bool FillCLong(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  static constexpr std::size_t kLast = LastField(kFieldsCLong);
  return FillPlu(kFieldsCLong, kLast, line, sep, r);
}

const RecordKind kPluRecordC{kPluSizeC, FillC, kPluLimitC};
const RecordKind kPluRecordCLong{kPluSizeCLong, FillCLong, kPluLimitC};

}  // namespace

const RecordKind kPluRecordA{kPluSizeA, FillA, kPluLimitA};
const RecordKind kPluRecordB{kPluSizeB, FillB, kPluLimitB};

const RecordKind& PluRecordC(int32_t scale_version) {
  return scale_version >= kPluLongVersion ? kPluRecordCLong : kPluRecordC;
}

namespace {

// The hundredths of a plain price, with at most two decimals and twelve digits
// (such as "12.34", "-5", ".5"), read without the decimal conversion: for such
// a text x × 100 lies within far less than 0.01 of its digits as an integer, so
// the nudge and the truncation below give exactly that integer. Empty for any
// other text, which takes the general way.
std::optional<int64_t> PlainHundredths(std::string_view field) {
  std::size_t i = 0;
  const std::size_t n = field.size();
  const bool negative = i < n && field[i] == '-';
  if (i < n && (field[i] == '+' || field[i] == '-')) ++i;
  int64_t value = 0;
  int digits = 0;
  int decimals = -1;  // digits after the point; -1 while there is no point
  for (; i < n; ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 12 || decimals == 2) return std::nullopt;
      value = value * 10 + (c - '0');
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) value *= 10;
  return negative ? -value : value;
}

}  // namespace

std::optional<int32_t> PluHundredths(std::string_view field) {
  if (const std::optional<int64_t> plain = PlainHundredths(field)) {
    return static_cast<int32_t>(static_cast<uint32_t>(*plain));  // the low 32 bits
  }
  const std::optional<long double> x = FieldToDecimal(field);
  if (!x) return std::nullopt;
  long double v = *x * 100.0L;
  // The nudge keeps 0.29 from landing on 28.999...; it goes away from zero so
  // that a negative price is not cut one hundredth short.
  v = v < 0 ? v - 0.01L : v + 0.01L;
  // Only the low 32 bits travel; fmod keeps them exact for any finite value.
  const long double low = std::fmod(std::trunc(v), 4294967296.0L);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(low)));
}

std::optional<int32_t> PluField7(std::string_view field) {
  const int64_t n = FieldToInt(field).value_or(0);
  int64_t value = n * 100;
  if (n > 99) {
    const int64_t m = n / 30 + (n % 30 >= 15 ? 1 : 0);
    value = m * 100 + 1;
  }
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

uint8_t PluRecordChecksum(const uint8_t* bytes, std::size_t count) {
  // Summed wide, eight bytes a round; only the low byte of the sum counts.
  uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    sum += bytes[i] + bytes[i + 1] + bytes[i + 2] + bytes[i + 3] + bytes[i + 4] + bytes[i + 5] +
           bytes[i + 6] + bytes[i + 7];
  }
  for (; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(~sum);
}

}  // namespace nvx::records
