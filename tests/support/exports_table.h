// The seventeen exports as the fault tests call them against the simulator:
// the host file, the scale it needs, attempts, frames and messages.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host_call.h"
#include "norvatelix.h"
#include "platform/platform.h"
#include "record_files.h"
#include "sim_process.h"

namespace nvx::test {

enum class Link { kTcp, kSerial };

constexpr int32_t kSerialScaleNo = 5;
constexpr const char* kVersionFailed = "要秤的版本号失败";
constexpr const char* kVersionFailedCaller = "要秤的版本号失败!";

// One exported function as the matrix sees it.
struct Export {
  const char* name;
  uint8_t command;
  int32_t query_version;           // QueryVersion, where the export has one
  std::string input;               // the host's file; empty for the functions that read none
  std::vector<std::string> scale;  // simulator options: the kind it reports
  bool asks_version;               // with that QueryVersion
  int tcp_attempts;
  int serial_attempts;
  int records;       // sent or received when all goes well; 0 for a single command
  int per_frame;     // records per frame, or per request of the upload
  bool closing;      // a closing frame follows the data frames
  int upload_store;  // records the scale keeps for the upload command
  std::string success;
  std::string failure;

  // The upload ends at the first short block, so its store is no multiple of per_frame.
  int Frames() const {
    if (records == 0) return 1;
    return (records + per_frame - 1) / per_frame + (closing ? 1 : 0);
  }
  int Attempts(Link link) const { return link == Link::kTcp ? tcp_attempts : serial_attempts; }
  bool Upload() const { return command == sim::CmdUpload; }
  // The first record and the number of records that frame `frame` (from 1) carries.
  std::pair<int, int> Carries(int frame) const {
    const int first = (frame - 1) * per_frame + 1;
    if (records == 0 || first > records) return {0, 0};
    return {first, std::min(per_frame, records - first + 1)};
  }
};

inline const std::vector<std::string> kKindD = {"--kind", "d", "--version", "201"};
inline const std::vector<std::string> kKindA = {};  // the simulator's default

inline const std::vector<Export>& Exports() {
  // name, command, QueryVersion, input, scale, asks version, attempts TCP and serial, records, per
  // frame, closing frame, upload store, success, failure
  static const std::vector<Export> exports = EveryExportOnce<Export>({
      {"DownAllPLU", sim::CmdAllPlu, 1,
       NumberedLines(3, "12345,AB,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"), kKindD,
       true, 3, 1, 3, 1, true, 0, "发送PLU成功,共发送3条PLU", "发送PLU失败"},
      {"DownAddPLU", sim::CmdAddPlu, 0, NumberedLines(3, "12345,AB,12.34,1,2,7,3,4,5,6,7,8,9,10"),
       kKindA, false, 3, 1, 3, 1, true, 0, "发送PLU成功,共发送3条PLU", "发送PLU失败"},
      {"DownShort", sim::CmdShortcutKeys, 1, "1,1001\n2,1002\n4,1004\n", kKindA, true, 3, 3, 196,
       11, false, 0, "发送快捷键成功,共发送196个快捷键", "发送快捷键失败"},
      {"DownSPZ", sim::CmdCommodityGroups, 1, NumberedLines(10, "Fruit"), kKindA, false, 3, 1, 10,
       4, true, 0, "发送商品组成功,共发送10条商品组", "发送商品组失败"},
      {"DownOperator", sim::CmdOperators, 0, NumberedLines(5, "Key,1234,2"), kKindD, true, 3, 1, 5,
       4, true, 0, "发送操作员成功,共发送5条操作员", "发送操作员失败"},
      {"Downsmxx", sim::CmdDescriptions, 1, NumberedLines(3, "Apple"), kKindD, true, 3, 1, 3, 1,
       true, 0, "发送说明信息成功,共发送3条说明信息", "发送说明信息失败"},
      {"Downkzxx1", sim::CmdExtInfo1, 1, "7,AB,C,D,E\r\n8,AB\r\n9,A,B,C,D\r\n", kKindD, true, 3, 1,
       3, 1, true, 0, "发送扩展信息1成功,共发送3条扩展信息1", "发送扩展信息1失败"},
      {"Downkzxx2", sim::CmdExtInfo2, 1, NumberedLines(10, "Info"), kKindD, true, 3, 1, 10, 4, true,
       0, "发送扩展信息2成功,共发送10条扩展信息2", "发送扩展信息2失败"},
      {"Downhzc", sim::CmdCharStrings, 1, "Sale\r\nKg\r\n", kKindD, true, 3, 1, 10, 5, false, 0,
       "发送汉子串成功,共发送10条汉子串", "发送汉子串失败"},
      {"Downguanggao", sim::CmdAdvertisements, 1, "Sale,300,2\r\n", kKindD, true, 3, 1, 8, 2, false,
       0, "发送广告成功,共发送8条广告", "发送广告失败"},
      {"Downbm", sim::CmdDepartments, 1, NumberedLines(6, "Dept"), kKindD, true, 3, 1, 6, 4, true,
       0, "发送部门成功,共发送6条部门", "发送部门失败"},
      {"Downjldw", sim::CmdMeasureUnits, 1, "kg,1,2\r\n", kKindD, true, 3, 1, 50, 50, false, 0,
       "发送计量单位成功,共发送50条计量单位", "发送计量单位失败"},
      {"Downcf", sim::CmdIngredients, 1, NumberedLines(6, "Salt"), kKindD, true, 3, 1, 6, 4, true,
       0, "发送成份信息成功,共发送6条成份信息", "发送成份信息失败"},
      {"DownDateTime", sim::CmdDateTime, 1, "", kKindA, false, 3, 1, 0, 0, false, 0, "传送日期成功",
       "传送日期失败"},
      {"Downclearrecordpass", sim::CmdClearPassword, 1, "", kKindA, true, 3, 3, 0, 0, false, 0,
       "发送清记录密码成功", "发送清记录密码失败"},
      {"Downclearrecord", sim::CmdClearRecords, 0, "", kKindA, false, 3, 3, 0, 0, false, 5,
       "发送清记录命令成功", "发送清记录命令失败"},
      // Statistics of a kind "a" scale, 16 a request, into Recordtj.txt.
      {"UPRecord", sim::CmdUpload, 1, "", kKindA, true, 3, 3, 40, 16, false, 40, "共接受40记录",
       "上传统计失败"},
  });
  return exports;
}

// The records the scale keeps for the upload command: `count` statistics
// records, each telling its index, one a line in hex.
inline void WriteUploadStore(const std::string& path, int count) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 1; i <= count; ++i) {
    out << ToHex({0, 0, 0, static_cast<uint8_t>(i), 0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0x06})
        << "\n";
  }
}

// The simulator's options for the scale that `e` needs: the kind it reports,
// and the records it keeps for the upload (their file in `dir`).
inline std::vector<std::string> ScaleFor(const Export& e, const TempDir& dir) {
  std::vector<std::string> args = e.scale;
  if (e.upload_store > 0) {
    const std::string store = dir.File("upload.txt");
    WriteUploadStore(store, e.upload_store);
    args.insert(args.end(), {"--upload", store});
  }
  return args;
}

// Writes the host file of `e` into `dir`: its path, or "" for an export that reads none.
inline std::string WriteInput(const Export& e, const TempDir& dir) {
  if (e.input.empty()) return {};
  const std::string path = dir.File("input.txt");
  std::ofstream(path, std::ios::binary) << e.input;
  return path;
}

// The host's arguments for a call of `e` over `link`: to `address` over
// TCP/IP, or to scale kSerialScaleNo on COM<com>; `input` is the host file.
inline HostArgs ArgsFor(const Export& e, Link link, const char* address, int com,
                        const char* input) {
  HostArgs args;
  if (link == Link::kTcp) {
    args.ip = address;
  } else {
    args.scale_no = kSerialScaleNo;
    args.port_no = com;
  }
  args.file = input;
  args.query_version = e.query_version;
  return args;
}

// The upload's statistics file beside the test program, and both upload files
// removed (only the tests that hold the lock on them may).
inline std::string UploadFile() { return platform::ExecutableFolder() + "Recordtj.txt"; }
inline void RemoveUploadFiles() {
  std::remove((platform::ExecutableFolder() + "Record.txt").c_str());
  std::remove(UploadFile().c_str());
}

// The moment that the date/time command sends in these tests.
inline std::tm FixedMoment() {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 17;
  t.tm_hour = 9;
  t.tm_min = 30;
  t.tm_sec = 15;
  return t;
}

}  // namespace nvx::test
