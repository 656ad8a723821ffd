// The seventeen exports with what each needs to know about its own rules, and
// a fixture that checks what every call leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "host_call.h"
#include "norvatelix.h"
#include "platform/platform.h"
#include "sim_process.h"

namespace nvx::badinput {

// The host's arguments, QueryVersion 1 and password 1234 unless a test says otherwise.
using Args = test::HostArgs;

// What these tests need to know of each export's own rules.
struct Export {
  const char* name;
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
  // name, command, reads a file, asks the version, table size, empty-list message, line
  static const std::vector<Export> exports = test::EveryExportOnce<Export>({
      {"DownAllPLU", sim::CmdAllPlu, true, true, 0, "PLU文本中没有商品",
       "1,12345,{T},4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"},
      {"DownAddPLU", sim::CmdAddPlu, true, true, 0, "PLU文本中没有商品",
       "1,12345,{T},4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"},
      {"DownShort", sim::CmdShortcutKeys, true, true, 196, nullptr, "1,12345,{T}"},
      {"Downhzc", sim::CmdCharStrings, true, true, 10, nullptr, "{T}"},
      {"Downguanggao", sim::CmdAdvertisements, true, true, 8, nullptr, "{T},300,2"},
      {"Downjldw", sim::CmdMeasureUnits, true, true, 50, nullptr, "{T},1,2"},
      {"DownSPZ", sim::CmdCommodityGroups, true, false, 0, "文本中没有商品组记录", "5,{T}"},
      {"DownOperator", sim::CmdOperators, true, true, 0, "文件中没有操作员记录", "1,{T},1234,2"},
      {"Downbm", sim::CmdDepartments, true, true, 0, "文本中没有部门信息", "5,{T}"},
      {"Downsmxx", sim::CmdDescriptions, true, true, 0, "文本中没有说明信息", "12,{T}"},
      {"Downcf", sim::CmdIngredients, true, true, 0, "文本中没有成份信息", "12,{T}"},
      {"Downkzxx1", sim::CmdExtInfo1, true, true, 0, "文本中没有扩展信息1", "7,{T},C,D,E"},
      {"Downkzxx2", sim::CmdExtInfo2, true, true, 0, "文本中没有扩展信息2", "12,{T}"},
      {"DownDateTime", sim::CmdDateTime, false, false, 0, nullptr, nullptr},
      {"Downclearrecordpass", sim::CmdClearPassword, false, true, 0, nullptr, nullptr},
      {"UPRecord", sim::CmdUpload, false, true, 0, nullptr, nullptr},
      {"Downclearrecord", sim::CmdClearRecords, false, false, 0, nullptr, nullptr},
  });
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
    return Checked([&] { return test::CallExport(e.name, args); });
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
