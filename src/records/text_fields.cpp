#include "records/text_fields.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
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

std::string GetField(const std::string& line, int32_t n, uint8_t separator) {
  std::string rest = Trim(line);
  std::string field;
  const char sep = static_cast<char>(separator);
  for (int32_t i = 0; i < n; ++i) {
    const std::size_t at = rest.find(sep);
    if (at == std::string::npos) {
      field = rest;
      break;  // further rounds would give the same
    }
    field = Trim(rest.substr(0, at));
    rest = Trim(rest.substr(at + 1));
  }
  return field.empty() ? "0" : field;
}

void GetFields(std::string_view line, uint8_t separator, std::size_t count,
               std::vector<std::string_view>& fields) {
  auto trim = [](std::string_view t) {
    while (!t.empty() && Blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && Blank(t.back())) t.remove_suffix(1);
    return t;
  };
  static constexpr std::string_view kZero = "0";
  fields.clear();
  fields.reserve(count);
  std::string_view rest = trim(line);
  while (fields.size() < count) {
    const std::size_t at = rest.find(static_cast<char>(separator));
    if (at == std::string_view::npos) {
      fields.resize(count, rest.empty() ? kZero : rest);  // every further field is the rest
      break;
    }
    const std::string_view field = trim(rest.substr(0, at));
    fields.push_back(field.empty() ? kZero : field);
    rest = trim(rest.substr(at + 1));
  }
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

std::optional<int32_t> FieldToInt(const std::string& text) { return link::ParseInt32(text); }

std::optional<long double> FieldToDecimal(const std::string& text) {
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
  std::string local = text;
  const char radix = *std::localeconv()->decimal_point;
  if (radix != '.') std::replace(local.begin(), local.end(), '.', radix);
  const long double value = std::strtold(local.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;  // out of range
  return value;
}

}  // namespace nvx::records
