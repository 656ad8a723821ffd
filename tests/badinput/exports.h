// The seventeen exports behind one call shape, with what each needs to know
// about its own rules, and a fixture that checks what every call leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "norvatelix.h"
#include "platform/platform.h"
#include "sim_process.h"

namespace nvx::badinput {

// The host's arguments; an export takes those it has.
struct Args {
  int32_t scale_no = 1;
  const char* ip = nullptr;
  const char* file = nullptr;
  int32_t port_no = 0;
  int32_t separator = ',';
  int32_t show_msg = 1;
  int32_t query_version = 1;
};

struct Export {
  const char* name;
  int32_t (*call)(const Args&);
  uint8_t command;
  bool reads_file;    // the thirteen downloads
  bool asks_version;  // with QueryVersion 1
  // Records sent for a file of usable lines, to a kind "d" scale above version
  // 200: the table's size for the fixed tables, 0 for the variable kinds (one
  // record a line).
  int32_t table_size;
  const char* empty_list;  // the message for a file without records (variable kinds)
  // A line the download accepts with the separator comma; {T} stands for its
  // text (the whole line for the character strings, an ignored field for the
  // shortcut keys).
  const char* line;
};

inline const std::vector<Export>& Exports() {
  static const std::vector<Export> exports = {
      {"DownAllPLU",
       [](const Args& a) {
         return DownAllPLU(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                           a.query_version);
       },
       0x11, true, true, 0, "PLU文本中没有商品",
       "1,12345,{T},4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"},
      {"DownAddPLU",
       [](const Args& a) {
         return DownAddPLU(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                           a.query_version);
       },
       0x1B, true, true, 0, "PLU文本中没有商品",
       "1,12345,{T},4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"},
      {"DownShort",
       [](const Args& a) {
         return DownShort(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                          a.query_version);
       },
       0x15, true, true, 196, nullptr, "1,12345,{T}"},
      {"Downhzc",
       [](const Args& a) {
         return Downhzc(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                        a.query_version);
       },
       0x18, true, true, 10, nullptr, "{T}"},
      {"Downguanggao",
       [](const Args& a) {
         return Downguanggao(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                             a.query_version);
       },
       0x1E, true, true, 8, nullptr, "{T},300,2"},
      {"Downjldw",
       [](const Args& a) {
         return Downjldw(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                         a.query_version);
       },
       0x1F, true, true, 50, nullptr, "{T},1,2"},
      {"DownSPZ",
       [](const Args& a) {
         return DownSPZ(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                        a.query_version);
       },
       0x13, true, false, 0, "文本中没有商品组记录", "5,{T}"},
      {"DownOperator",
       [](const Args& a) {
         return DownOperator(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                             a.query_version);
       },
       0x17, true, true, 0, "文件中没有操作员记录", "1,{T},1234,2"},
      {"Downbm",
       [](const Args& a) {
         return Downbm(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                       a.query_version);
       },
       0x12, true, true, 0, "文本中没有部门信息", "5,{T}"},
      {"Downsmxx",
       [](const Args& a) {
         return Downsmxx(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                         a.query_version);
       },
       0x16, true, true, 0, "文本中没有说明信息", "12,{T}"},
      {"Downcf",
       [](const Args& a) {
         return Downcf(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg,
                       a.query_version);
       },
       0x32, true, true, 0, "文本中没有成份信息", "12,{T}"},
      {"Downkzxx1",
       [](const Args& a) {
         return Downkzxx1(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg);
       },
       0x33, true, true, 0, "文本中没有扩展信息1", "7,{T},C,D,E"},
      {"Downkzxx2",
       [](const Args& a) {
         return Downkzxx2(0, a.scale_no, a.ip, a.file, a.port_no, a.separator, a.show_msg);
       },
       0x34, true, true, 0, "文本中没有扩展信息2", "12,{T}"},
      {"DownDateTime",
       [](const Args& a) { return DownDateTime(0, a.scale_no, a.ip, a.port_no, a.show_msg); }, 0x1A,
       false, false, 0, nullptr, nullptr},
      {"Downclearrecordpass",
       [](const Args& a) {
         return Downclearrecordpass(0, a.scale_no, a.ip, a.port_no, a.show_msg, a.query_version,
                                    1234);
       },
       0x1C, false, true, 0, nullptr, nullptr},
      {"UPRecord",
       [](const Args& a) {
         return UPRecord(0, a.scale_no, a.ip, a.port_no, a.show_msg, a.query_version);
       },
       0x31, false, true, 0, nullptr, nullptr},
      {"Downclearrecord",
       [](const Args& a) {
         return Downclearrecord(0, a.scale_no, a.ip, a.port_no, a.show_msg, a.query_version);
       },
       0x30, false, false, 0, nullptr, nullptr},
  };
  return exports;
}

inline std::vector<Export> Downloads() {
  std::vector<Export> downloads;
  for (const Export& e : Exports()) {
    if (e.reads_file) downloads.push_back(e);
  }
  return downloads;
}

inline const Export& ExportNamed(const std::string& name) {
  for (const Export& e : Exports()) {
    if (name == e.name) return e;
  }
  throw std::invalid_argument("no export " + name);
}

// The export's line with `text` in the place of {T}.
inline std::string LineWith(const Export& e, const std::string& text) {
  std::string line = e.line;
  line.replace(line.find("{T}"), 3, text);
  return line;
}

// The simulator's answer that every export serves: kind "d" above version 200.
inline std::vector<std::string> FullScale() { return {"--kind", "d", "--version", "201"}; }

// Every call of these tests leaves nothing behind (see CallTest::Checked).
class BadInputTest : public test::CallTest {
 protected:
  // One call of `e`, its texts alone in `ui`.
  int32_t Run(const Export& e, const Args& args) {
    SCOPED_TRACE(e.name);
    ui.clear();
    return Checked([&] { return e.call(args); });
  }

  std::string WriteFile(const std::string& bytes, const std::string& name = "input.txt") {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  test::TempDir dir;
};

// The log lines that `sim` received from line `from` on.
inline std::vector<std::string> LogFrom(const test::SimProcess& sim, std::size_t from) {
  std::vector<std::string> lines = sim.LogLines();
  lines.erase(lines.begin(),
              lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())));
  return lines;
}

}  // namespace nvx::badinput
