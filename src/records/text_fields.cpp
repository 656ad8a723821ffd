#include "records/text_fields.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "link/int_text.h"

namespace nvx::records {

namespace {

bool Blank(char c) { return static_cast<uint8_t>(c) <= 0x20; }

}  // namespace

std::string Trim(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), Blank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), Blank).base();
  return first < last ? std::string(first, last) : std::string();
}

namespace {

// Walks the fields of a line: the line trimmed, then field after field, each
// trimmed. What is left after a separator is trimmed too; its end is the
// trimmed line's end, so only its front needs it.
class FieldWalk {
 public:
  FieldWalk(std::string_view line, uint8_t separator)
      : p_(line.data()), end_(line.data() + line.size()), sep_(static_cast<char>(separator)) {
    while (p_ < end_ && Blank(*p_)) ++p_;
    while (end_ > p_ && Blank(end_[-1])) --end_;
  }
  // The next field, trimmed; false (and `field` the rest) when no separator is left.
  bool Next(std::string_view& field) {
    const char* at = FindSeparator();
    if (at == nullptr) {
      field = std::string_view(p_, static_cast<std::size_t>(end_ - p_));
      return false;
    }
    const char* last = at;
    while (last > p_ && Blank(last[-1])) --last;
    field = std::string_view(p_, static_cast<std::size_t>(last - p_));
    p_ = at + 1;
    while (p_ < end_ && Blank(*p_)) ++p_;
    return true;
  }

 private:
  // The first separator from p_ on, or null. Eight bytes are tested at once: a
  // byte loop, or a memchr call, per field of a few bytes costs a mispredicted
  // exit or a call for each. The word is built with shifts, so that byte k is
  // bits 8k to 8k + 7 whatever the byte order.
  const char* FindSeparator() const {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    const uint64_t pattern = kOnes * static_cast<uint8_t>(sep_);
    const char* p = p_;
    for (; end_ - p >= 8; p += 8) {
      auto byte = [p](int k) { return uint64_t{static_cast<uint8_t>(p[k])} << (8 * k); };
      const uint64_t word =
          byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
      const uint64_t x = word ^ pattern;  // a zero byte where the separator is
      // The lowest set bit marks the first zero byte exactly (bits above it may lie).
      const uint64_t zeros = (x - kOnes) & ~x & kHighs;
      if (zeros != 0) return p + __builtin_ctzll(zeros) / 8;
    }
    for (; p < end_; ++p) {
      if (*p == sep_) return p;
    }
    return nullptr;
  }

  const char* p_;
  const char* end_;
  char sep_;
};

constexpr std::string_view kZero = "0";

}  // namespace

std::string GetField(const std::string& line, int32_t n, uint8_t separator) {
  FieldWalk walk(line, separator);
  std::string_view field;
  for (int32_t i = 0; i < n; ++i) {
    if (!walk.Next(field)) break;  // further rounds would give the same
  }
  return std::string(field.empty() ? kZero : field);
}

void GetFields(std::string_view line, uint8_t separator, std::size_t count,
               std::string_view* fields) {
  FieldWalk walk(line, separator);
  std::string_view field;
  std::size_t i = 0;
  while (i < count) {
    const bool more = walk.Next(field);
    // Pointer and length as scalars: a view picked by a ?: goes through the
    // stack, and reading it back whole stalls on every field.
    const char* data = field.data();
    std::size_t size = field.size();
    if (size == 0) {
      data = kZero.data();
      size = kZero.size();
    }
    if (!more) {
      // Every further field is the rest.
      while (i < count) fields[i++] = std::string_view(data, size);
      break;
    }
    fields[i++] = std::string_view(data, size);
  }
}

void GetFields(std::string_view line, uint8_t separator, std::size_t count,
               std::vector<std::string_view>& fields) {
  fields.resize(count);
  GetFields(line, separator, count, fields.data());
}

std::string CopyBefore(const std::string& text, char ch) {
  const std::size_t at = text.find(ch);
  return at == std::string::npos ? std::string() : text.substr(0, at);
}

std::string CopyAfter(const std::string& text, char ch) {
  const std::size_t at = text.find(ch);
  return at == std::string::npos ? text : text.substr(at + 1);
}

std::string PadString(const std::string& text, int32_t width, char fill, const std::string& side) {
  std::string upper = side;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper != "R" && upper != "L") return text;
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  if (text.size() >= w) return text.substr(0, w);
  const std::string pad(w - text.size(), fill);
  return upper == "R" ? text + pad : pad + text;
}

std::string PadLeft(const std::string& text, int32_t width, char fill) {
  return PadString(text, width, fill, "L");
}

std::optional<long double> FieldToDecimal(std::string_view text) {
  // Checked by hand first, so that neither the locale nor strtold's wider
  // grammar (hex, inf, nan, blanks) decides what converts.
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // strtold reads the point only in the "C" numeric locale; convert the point
  // into whatever the current locale uses.
  std::string local(text);
  const char radix = *std::localeconv()->decimal_point;
  if (radix != '.') std::replace(local.begin(), local.end(), '.', radix);
  const long double value = std::strtold(local.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;  // out of range
  return value;
}

}  // namespace nvx::records
