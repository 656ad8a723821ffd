// The seventeen exports of norvatelix.h as data: each one's name and its
// parameters in order, for the programs that call an export by its name
// (nvx-host, the Windows UI probe) and for the tests that call every one.
// Nothing here refers to the functions themselves: a program that loads the
// library at run time looks them up by name, and one linked with it takes
// them from NVX_EXPORT_LIST with its own X.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "norvatelix.h"

namespace nvx::exports {

using Int = nvx_int32_t;
using Text = const char*;

// A parameter's C type: nvx_int32_t, or const char*.
enum class Kind { kInt, kText };

struct Parameter {
  const char* name;
  Kind kind;
};

// The parameter lists that the exports share, each with its function type.
enum class Shape { kDateTime, kDownload8, kDownload7, kCommand6, kCommand7 };

using DateTimeFn = Int(NVX_CALL*)(Int, Int, Text, Int, Int);
using Download8Fn = Int(NVX_CALL*)(Int, Int, Text, Text, Int, Int, Int, Int);
using Download7Fn = Int(NVX_CALL*)(Int, Int, Text, Text, Int, Int, Int);
using Command6Fn = Int(NVX_CALL*)(Int, Int, Text, Int, Int, Int);
using Command7Fn = Int(NVX_CALL*)(Int, Int, Text, Int, Int, Int, Int);

inline constexpr Parameter kDateTimeParameters[] = {{"Reserved", Kind::kInt},
                                                    {"ScaleNo", Kind::kInt},
                                                    {"IP", Kind::kText},
                                                    {"PortNo", Kind::kInt},
                                                    {"ShowMsg", Kind::kInt}};
inline constexpr Parameter kDownload8Parameters[] = {
    {"Reserved", Kind::kInt},  {"ScaleNo", Kind::kInt},     {"IP", Kind::kText},
    {"FileName", Kind::kText}, {"PortNo", Kind::kInt},      {"Separator", Kind::kInt},
    {"ShowMsg", Kind::kInt},   {"QueryVersion", Kind::kInt}};
inline constexpr Parameter kDownload7Parameters[] = {
    {"Reserved", Kind::kInt},  {"ScaleNo", Kind::kInt}, {"IP", Kind::kText},
    {"FileName", Kind::kText}, {"PortNo", Kind::kInt},  {"Separator", Kind::kInt},
    {"ShowMsg", Kind::kInt}};
inline constexpr Parameter kCommand6Parameters[] = {
    {"Reserved", Kind::kInt}, {"ScaleNo", Kind::kInt}, {"IP", Kind::kText},
    {"PortNo", Kind::kInt},   {"ShowMsg", Kind::kInt}, {"QueryVersion", Kind::kInt}};
inline constexpr Parameter kCommand7Parameters[] = {
    {"Reserved", Kind::kInt}, {"ScaleNo", Kind::kInt}, {"IP", Kind::kText},
    {"PortNo", Kind::kInt},   {"ShowMsg", Kind::kInt}, {"QueryVersion", Kind::kInt},
    {"Password", Kind::kInt}};

// X(function, shape) for every export, in the order that nvx-host --help lists
// them; shape names the parameter list (k##shape##Parameters) and the function
// type (shape##Fn).
#define NVX_EXPORT_LIST(X)         \
  X(DownDateTime, DateTime)        \
  X(DownAllPLU, Download8)         \
  X(DownAddPLU, Download8)         \
  X(DownShort, Download8)          \
  X(Downhzc, Download8)            \
  X(Downguanggao, Download8)       \
  X(Downjldw, Download8)           \
  X(DownSPZ, Download8)            \
  X(DownOperator, Download8)       \
  X(Downbm, Download8)             \
  X(Downsmxx, Download8)           \
  X(Downcf, Download8)             \
  X(Downkzxx1, Download7)          \
  X(Downkzxx2, Download7)          \
  X(Downclearrecordpass, Command7) \
  X(Downclearrecord, Command6)     \
  X(UPRecord, Command6)

struct Export {
  const char* name;
  Shape shape;
  std::span<const Parameter> parameters;  // in order
};

#define NVX_EXPORT_ROW(function, shape) Export{#function, Shape::k##shape, k##shape##Parameters},
inline constexpr Export kExports[] = {NVX_EXPORT_LIST(NVX_EXPORT_ROW)};
#undef NVX_EXPORT_ROW

static_assert(std::size(kExports) == 17);

// The export of that name, or null.
inline const Export* FindExport(const char* name) {
  for (const Export& e : kExports) {
    if (std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

// One argument as the export takes it: `text` for a text parameter, else `number`.
struct Argument {
  Int number = 0;
  Text text = nullptr;
};

// A number argument as the programs that call an export by name read it from
// their command line: decimal, possibly negative, or hexadecimal after 0x up
// to 0xFFFFFFFF (taken as its 32 bits). Separator also takes one character that
// is no digit as that character.
inline bool ParseNumberArgument(const Parameter& parameter, std::string_view text, Int& out) {
  if (std::strcmp(parameter.name, "Separator") == 0 && text.size() == 1 &&
      !(text[0] >= '0' && text[0] <= '9')) {
    out = static_cast<unsigned char>(text[0]);
    return true;
  }
  std::size_t pos = 0;
  bool negative = false;
  uint64_t base = 10;
  if (text.starts_with('-')) {
    negative = true;
    pos = 1;
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    pos = 2;
  }
  if (pos == text.size()) return false;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint64_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * base + digit;
    if (value > UINT32_MAX) return false;
  }
  if (negative) {
    if (value > static_cast<uint64_t>(INT32_MAX) + 1) return false;
    out = static_cast<Int>(-static_cast<int64_t>(value));
  } else {
    out = static_cast<Int>(static_cast<uint32_t>(value));
  }
  return true;
}

// An export before its shape is known; this one pointer type converts to
// every other without a warning.
using AnyFunction = void (*)();

// Calls `function`, an export of `shape`, with one argument for each of its
// parameters, in their order.
inline Int Call(Shape shape, AnyFunction function, const Argument* a) {
  switch (shape) {
    case Shape::kDateTime:
      return reinterpret_cast<DateTimeFn>(function)(a[0].number, a[1].number, a[2].text,
                                                    a[3].number, a[4].number);
    case Shape::kDownload8:
      return reinterpret_cast<Download8Fn>(function)(a[0].number, a[1].number, a[2].text, a[3].text,
                                                     a[4].number, a[5].number, a[6].number,
                                                     a[7].number);
    case Shape::kDownload7:
      return reinterpret_cast<Download7Fn>(function)(a[0].number, a[1].number, a[2].text, a[3].text,
                                                     a[4].number, a[5].number, a[6].number);
    case Shape::kCommand6:
      return reinterpret_cast<Command6Fn>(function)(a[0].number, a[1].number, a[2].text,
                                                    a[3].number, a[4].number, a[5].number);
    case Shape::kCommand7:
      return reinterpret_cast<Command7Fn>(function)(
          a[0].number, a[1].number, a[2].text, a[3].number, a[4].number, a[5].number, a[6].number);
  }
  return 0;
}

}  // namespace nvx::exports
