#include "records/plu.h"

#include <algorithm>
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

void PutNumber(std::vector<uint8_t>& r, std::size_t& at, uint32_t v, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    r[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  }
  at += bytes;
}

void PutText(std::vector<uint8_t>& r, std::size_t& at, const std::string& text, int32_t slots) {
  FillTextSlots(EncodeScaleText(text), &r[at], slots);
  at += 2 * static_cast<std::size_t>(slots);
}

// Stores one field at `at`; false when it does not convert.
bool PutField(const PluField& f, const std::string& text, std::vector<uint8_t>& r,
              std::size_t& at) {
  auto put_int = [&](std::size_t bytes) {
    const std::optional<int32_t> v = FieldToInt(text);
    PutNumber(r, at, static_cast<uint32_t>(v.value_or(0)), bytes);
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
      const std::string code = PadLeft(text, 12, '0');
      const std::optional<int32_t> low = FieldToInt(code.substr(4, 8));
      const std::optional<int32_t> high = FieldToInt(code.substr(0, 4));
      PutNumber(r, at, static_cast<uint32_t>(low.value_or(0)), 4);
      PutNumber(r, at, static_cast<uint32_t>(high.value_or(0)), 2);
      return low && high;
    }
    case Conv::kText12:
      PutText(r, at, text, 12);
      return true;
    case Conv::kText16:
      PutText(r, at, text, 16);
      return true;
    case Conv::kHundredths: {
      const std::optional<int32_t> v = PluHundredths(text);
      PutNumber(r, at, static_cast<uint32_t>(v.value_or(0)), 4);
      return v.has_value();
    }
    case Conv::kField7: {
      const std::optional<int32_t> v = PluField7(text);
      PutNumber(r, at, static_cast<uint32_t>(v.value_or(0)), 2);
      return v.has_value();
    }
  }
  return false;
}

template <std::size_t N>
bool FillPlu(const PluField (&fields)[N], const std::string& line, uint8_t separator,
             std::vector<uint8_t>& record) {
  std::size_t last = 0;
  for (const PluField& f : fields) last = std::max(last, static_cast<std::size_t>(f.field));
  // One pass over the line: a PLU line has up to 23 fields.
  std::vector<std::string_view> texts;
  GetFields(line, separator, last, texts);
  std::size_t at = 0;
  for (const PluField& f : fields) {
    const std::string text(texts[static_cast<std::size_t>(f.field) - 1]);
    if (!PutField(f, text, record, at) && f.on_fail == OnFail::kDrop) return false;
  }
  record[at] = PluRecordChecksum(record.data(), at);
  return true;
}

bool FillA(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  return FillPlu(kFieldsA, line, sep, r);
}
bool FillB(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  return FillPlu(kFieldsB, line, sep, r);
}
bool FillC(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  return FillPlu(kFieldsC, line, sep, r);
}
bool FillCLong(const std::string& line, uint8_t sep, std::vector<uint8_t>& r) {
  return FillPlu(kFieldsCLong, line, sep, r);
}

const RecordKind kPluRecordC{kPluSizeC, FillC, kPluLimitC};
const RecordKind kPluRecordCLong{kPluSizeCLong, FillCLong, kPluLimitC};

}  // namespace

const RecordKind kPluRecordA{kPluSizeA, FillA, kPluLimitA};
const RecordKind kPluRecordB{kPluSizeB, FillB, kPluLimitB};

const RecordKind& PluRecordC(int32_t scale_version) {
  return scale_version >= kPluLongVersion ? kPluRecordCLong : kPluRecordC;
}

void LoadPluFileA(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kPluRecordA);
}

void LoadPluFileB(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, kPluRecordB);
}

void LoadPluFileC(RecordList& list, const std::string& file_name) {
  LoadRecords(list, file_name, PluRecordC(link::Link().ScaleVersion));
}

std::optional<int32_t> PluHundredths(const std::string& field) {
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

std::optional<int32_t> PluField7(const std::string& field) {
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
  uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(~sum);
}

}  // namespace nvx::records
