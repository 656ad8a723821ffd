// The seventeen exports of norvatelix.h as data: each one's name and its
// parameters in order, for the programs that call an export by its name
// (nvx-host, the Windows UI probe) and for the tests that call every one.
// Nothing here refers to the functions themselves: a program that loads the
// library at run time looks them up by name, and one linked with it takes
// them from NVX_EXPORT_LIST with its own X.
#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>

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
