// Every exported function against the simulator, over TCP on loopback and over
// a pty pair, through each fault the simulator can inject. Each export is
// described once; the rows cross exports, faults and links, and what a row
// expects follows from the description through a small model of the attempt
// loop. A row first runs its export against a scale without faults: that run
// gives the frames and what the scale holds when all goes well, and the faulty
// run must match it frame for frame, as far as the scale carried frames out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "norvatelix.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "sim_process.h"
#include "ui_watch.h"

namespace nvx::test {
namespace {

using platform::UiEvent;

enum class Link { kTcp, kSerial };

struct CallArgs {
  int32_t scale_no;
  const char* ip;
  const char* file;
  int32_t port_no;
};
using Call = int32_t (*)(const CallArgs&);

constexpr int32_t kShow = 1;
constexpr int32_t kSerialScaleNo = 5;
constexpr uint8_t kCmdUpload = 0x31;
constexpr const char* kVersionFailed = "要秤的版本号失败";
constexpr const char* kVersionFailedCaller = "要秤的版本号失败!";

// One exported function as the matrix sees it.
struct Export {
  const char* name;
  uint8_t command;
  Call call;
  std::string input;               // the host's file; empty for the functions that read none
  std::vector<std::string> scale;  // simulator options: the kind it reports
  bool asks_version;               // with the arguments of `call`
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
  bool Upload() const { return command == kCmdUpload; }
  // The first record and the number of records that frame `frame` (from 1) carries.
  std::pair<int, int> Carries(int frame) const {
    const int first = (frame - 1) * per_frame + 1;
    if (records == 0 || first > records) return {0, 0};
    return {first, std::min(per_frame, records - first + 1)};
  }
};

std::string Lines(int count, const std::string& tail) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "," + tail + "\r\n";
  return text;
}

// The eight-argument downloads, and the two of seven, with the file's separator ','.
template <auto Down, int32_t QueryVersion>
int32_t Download(const CallArgs& a) {
  return Down(0, a.scale_no, a.ip, a.file, a.port_no, ',', kShow, QueryVersion);
}
template <auto Down>
int32_t Download7(const CallArgs& a) {
  return Down(0, a.scale_no, a.ip, a.file, a.port_no, ',', kShow);
}
int32_t SetDateTime(const CallArgs& a) {
  return DownDateTime(0, a.scale_no, a.ip, a.port_no, kShow);
}
int32_t SendPassword(const CallArgs& a) {
  return Downclearrecordpass(0, a.scale_no, a.ip, a.port_no, kShow, 1, 1234);
}
int32_t ClearRecords(const CallArgs& a) {
  return Downclearrecord(0, a.scale_no, a.ip, a.port_no, kShow, 0);
}
int32_t Upload(const CallArgs& a) { return UPRecord(0, a.scale_no, a.ip, a.port_no, kShow, 1); }

const std::vector<std::string> kKindD = {"--kind", "d", "--version", "201"};
const std::vector<std::string> kKindA = {};  // the simulator's default

const std::vector<Export>& Exports() {
  // name, command, call, input, scale, asks version, attempts TCP and serial, records, per
  // frame, closing frame, upload store, success, failure
  static const std::vector<Export> exports = {
      {"DownAllPLU", 0x11, Download<DownAllPLU, 1>,
       Lines(3, "12345,AB,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"), kKindD, true, 3, 1,
       3, 1, true, 0, "发送PLU成功,共发送3条PLU", "发送PLU失败"},
      {"DownAddPLU", 0x1B, Download<DownAddPLU, 0>,
       Lines(3, "12345,AB,12.34,1,2,7,3,4,5,6,7,8,9,10"), kKindA, false, 3, 1, 3, 1, true, 0,
       "发送PLU成功,共发送3条PLU", "发送PLU失败"},
      {"DownShort", 0x15, Download<DownShort, 1>, "1,1001\n2,1002\n4,1004\n", kKindA, true, 3, 3,
       196, 11, false, 0, "发送快捷键成功,共发送196个快捷键", "发送快捷键失败"},
      {"DownSPZ", 0x13, Download<DownSPZ, 1>, Lines(10, "Fruit"), kKindA, false, 3, 1, 10, 4, true,
       0, "发送商品组成功,共发送10条商品组", "发送商品组失败"},
      {"DownOperator", 0x17, Download<DownOperator, 0>, Lines(5, "Key,1234,2"), kKindD, true, 3, 1,
       5, 4, true, 0, "发送操作员成功,共发送5条操作员", "发送操作员失败"},
      {"Downsmxx", 0x16, Download<Downsmxx, 1>, Lines(3, "Apple"), kKindD, true, 3, 1, 3, 1, true,
       0, "发送说明信息成功,共发送3条说明信息", "发送说明信息失败"},
      {"Downkzxx1", 0x33, Download7<Downkzxx1>, "7,AB,C,D,E\r\n8,AB\r\n9,A,B,C,D\r\n", kKindD, true,
       3, 1, 3, 1, true, 0, "发送扩展信息1成功,共发送3条扩展信息1", "发送扩展信息1失败"},
      {"Downkzxx2", 0x34, Download7<Downkzxx2>, Lines(10, "Info"), kKindD, true, 3, 1, 10, 4, true,
       0, "发送扩展信息2成功,共发送10条扩展信息2", "发送扩展信息2失败"},
      {"Downhzc", 0x18, Download<Downhzc, 1>, "Sale\r\nKg\r\n", kKindD, true, 3, 1, 10, 5, false, 0,
       "发送汉子串成功,共发送10条汉子串", "发送汉子串失败"},
      {"Downguanggao", 0x1E, Download<Downguanggao, 1>, "Sale,300,2\r\n", kKindD, true, 3, 1, 8, 2,
       false, 0, "发送广告成功,共发送8条广告", "发送广告失败"},
      {"Downbm", 0x12, Download<Downbm, 1>, Lines(6, "Dept"), kKindD, true, 3, 1, 6, 4, true, 0,
       "发送部门成功,共发送6条部门", "发送部门失败"},
      {"Downjldw", 0x1F, Download<Downjldw, 1>, "kg,1,2\r\n", kKindD, true, 3, 1, 50, 50, false, 0,
       "发送计量单位成功,共发送50条计量单位", "发送计量单位失败"},
      {"Downcf", 0x32, Download<Downcf, 1>, Lines(6, "Salt"), kKindD, true, 3, 1, 6, 4, true, 0,
       "发送成份信息成功,共发送6条成份信息", "发送成份信息失败"},
      {"DownDateTime", 0x1A, SetDateTime, "", kKindA, false, 3, 1, 0, 0, false, 0, "传送日期成功",
       "传送日期失败"},
      {"Downclearrecordpass", 0x1C, SendPassword, "", kKindA, true, 3, 3, 0, 0, false, 0,
       "发送清记录密码成功", "发送清记录密码失败"},
      {"Downclearrecord", 0x30, ClearRecords, "", kKindA, false, 3, 3, 0, 0, false, 5,
       "发送清记录命令成功", "发送清记录命令失败"},
      // Statistics of a kind "a" scale, 16 a request, into Recordtj.txt.
      {"UPRecord", kCmdUpload, Upload, "", kKindA, true, 3, 3, 40, 16, false, 40, "共接受40记录",
       "上传统计失败"},
  };
  return exports;
}

enum class Fault {
  kRefusedWithinAttempts,  // every frame refused one time fewer than its attempts
  kRefusedBeyondAttempts,  // from the target frame on, every attempt refused
  kSilentScale,            // nothing is answered, the version query included
  kLateReply,              // the first frame's first reply comes 3300 ms late
  kLateIntoNextFrame,      // as late, and the second frame's reply takes 1000 ms: the link
                           // must have settled before the second frame goes out
  kOneBytePieces,          // every reply one character at a time
  kStrayBytes,             // bytes before every reply's STX, a byte 0 among them
  kPiecesAfterStrayBytes,  // the same bytes, then the reply in pieces
  kBrokenChecksum,         // the first reply to every frame has a wrong checksum
  kClosedMidway,           // the scale closes the connection at the target frame
  kNothingListening,
  kNoSerialDevice,
  kUnansweredProbe,
};

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kRefusedWithinAttempts:
      return "RefusedWithinAttempts";
    case Fault::kRefusedBeyondAttempts:
      return "RefusedBeyondAttempts";
    case Fault::kSilentScale:
      return "SilentScale";
    case Fault::kLateReply:
      return "LateReply";
    case Fault::kLateIntoNextFrame:
      return "LateIntoNextFrame";
    case Fault::kOneBytePieces:
      return "OneBytePieces";
    case Fault::kStrayBytes:
      return "StrayBytes";
    case Fault::kPiecesAfterStrayBytes:
      return "PiecesAfterStrayBytes";
    case Fault::kBrokenChecksum:
      return "BrokenChecksum";
    case Fault::kClosedMidway:
      return "ClosedMidway";
    case Fault::kNothingListening:
      return "NothingListening";
    case Fault::kNoSerialDevice:
      return "NoSerialDevice";
    case Fault::kUnansweredProbe:
      return "UnansweredProbe";
  }
  return "?";
}

struct Row {
  const Export* e;
  Fault fault;
  Link link;
  std::string address;  // TCP
  int com = 0;          // serial
  std::string name;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Crossed with every export.
const struct {
  Fault fault;
  Link link;
} kCrossed[] = {
    {Fault::kRefusedWithinAttempts, Link::kTcp},
    {Fault::kRefusedBeyondAttempts, Link::kTcp},
    {Fault::kOneBytePieces, Link::kTcp},
    {Fault::kStrayBytes, Link::kTcp},
    {Fault::kBrokenChecksum, Link::kTcp},
    {Fault::kClosedMidway, Link::kTcp},
    {Fault::kNothingListening, Link::kTcp},
    {Fault::kUnansweredProbe, Link::kTcp},
    {Fault::kRefusedWithinAttempts, Link::kSerial},
    {Fault::kRefusedBeyondAttempts, Link::kSerial},
    {Fault::kPiecesAfterStrayBytes, Link::kSerial},
    {Fault::kNoSerialDevice, Link::kSerial},
};

// Rows that cost whole reply waits, and the serial checksum rows, only where
// they show something the crossed rows do not: each attempt profile once.
const struct {
  const char* name;
  Fault fault;
  Link link;
} kSelected[] = {
    {"Downclearrecord", Fault::kSilentScale, Link::kTcp},     // three waits, then the failure
    {"DownOperator", Fault::kSilentScale, Link::kTcp},        // the version query gives up
    {"DownAllPLU", Fault::kSilentScale, Link::kSerial},       // the query's one serial attempt
    {"Downclearrecord", Fault::kSilentScale, Link::kSerial},  // three serial attempts
    {"DownAddPLU", Fault::kLateReply, Link::kTcp},
    {"DownDateTime", Fault::kLateReply, Link::kTcp},
    {"UPRecord", Fault::kLateReply, Link::kTcp},
    {"DownAddPLU", Fault::kLateReply, Link::kSerial},  // one attempt: the call fails
    {"Downclearrecordpass", Fault::kLateReply, Link::kSerial},
    {"UPRecord", Fault::kLateReply, Link::kSerial},
    // Only the upload can tell a late block from the reply to the next request.
    {"UPRecord", Fault::kLateIntoNextFrame, Link::kTcp},
    {"UPRecord", Fault::kLateIntoNextFrame, Link::kSerial},
    {"DownAllPLU", Fault::kBrokenChecksum, Link::kSerial},
    {"DownShort", Fault::kBrokenChecksum, Link::kSerial},
    {"Downclearrecordpass", Fault::kBrokenChecksum, Link::kSerial},
    {"Downclearrecord", Fault::kBrokenChecksum, Link::kSerial},
    {"UPRecord", Fault::kBrokenChecksum, Link::kSerial},
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  int next_com = 20;
  const std::vector<Export>& exports = Exports();
  for (size_t i = 0; i < exports.size(); ++i) {
    const Export& e = exports[i];
    auto add = [&](Fault fault, Link link) {
      Row row{&e, fault, link, "", 0, ""};
      row.name =
          std::string(e.name) + (link == Link::kTcp ? "_Tcp_" : "_Serial_") + FaultName(fault);
      if (link == Link::kTcp) {
        // 127.9.0.1 and .2 belong to the re-entry tests.
        row.address =
            "127.9." + std::to_string(i + 1) + "." + std::to_string(static_cast<int>(fault) + 1);
      } else {
        row.com = next_com++;
        if (row.com > 99) {
          std::fprintf(stderr, "fault matrix: more serial rows than COM20 to COM99\n");
          std::abort();
        }
      }
      rows.push_back(row);
    };
    for (const auto& c : kCrossed) add(c.fault, c.link);
    for (const auto& s : kSelected) {
      if (std::string(s.name) == e.name) add(s.fault, s.link);
    }
  }
  return rows;
}

// ------------------------------------------------------------------- the model

// What one attempt meets at the scale.
enum class Effect {
  kAccepted,    // carried out and answered in time
  kRefused,     // answered with a refusal, not carried out
  kLost,        // carried out, but its reply comes too late or broken
  kUnanswered,  // neither carried out nor answered
  kClosed,      // the connection ends instead of an answer
};

// The frame that the faults "in the middle" hit: the second when there is one.
int Target(const Export& e) { return e.Frames() >= 2 ? 2 : 1; }

Effect EffectOf(const Row& row, int frame, int attempt) {
  switch (row.fault) {
    case Fault::kRefusedWithinAttempts:
      return attempt < row.e->Attempts(row.link) ? Effect::kRefused : Effect::kAccepted;
    case Fault::kRefusedBeyondAttempts:
      return frame >= Target(*row.e) ? Effect::kRefused : Effect::kAccepted;
    case Fault::kSilentScale:
      return Effect::kUnanswered;
    case Fault::kLateReply:
      return frame == 1 && attempt == 1 ? Effect::kLost : Effect::kAccepted;
    case Fault::kLateIntoNextFrame:
      return frame == 1 && attempt == 1 ? Effect::kLost : Effect::kAccepted;
    case Fault::kBrokenChecksum:
      return attempt == 1 ? Effect::kLost : Effect::kAccepted;
    case Fault::kClosedMidway:
      return frame == Target(*row.e) && attempt == 1 ? Effect::kClosed : Effect::kAccepted;
    default:
      return Effect::kAccepted;
  }
}

struct Expected {
  int32_t result = 0;
  std::vector<std::string> messages;
  int version_sends = 0;
  std::vector<int> sends;     // per frame: how often it went out
  std::vector<int> executed;  // per frame: how often the scale carried it out
  std::vector<bool> taken;    // per frame: the call took it as accepted

  int Executed(int frame) const {
    return frame <= static_cast<int>(executed.size()) ? executed[frame - 1] : 0;
  }
};

Expected Expect(const Row& row) {
  const Export& e = *row.e;
  Expected x;
  if (row.fault == Fault::kSilentScale && e.asks_version) {
    x.version_sends = row.link == Link::kTcp ? 3 : 1;
    x.result = NVX_RESULT_SEND_FAILED;
    x.messages = {kVersionFailed, kVersionFailedCaller};
    return x;
  }
  x.version_sends = e.asks_version ? 1 : 0;
  const int frames = e.Frames();
  x.sends.assign(frames, 0);
  x.executed.assign(frames, 0);
  x.taken.assign(frames, false);
  for (int f = 1; f <= frames; ++f) {
    for (int k = 1; k <= e.Attempts(row.link) && !x.taken[f - 1]; ++k) {
      ++x.sends[f - 1];
      const Effect effect = EffectOf(row, f, k);
      if (effect == Effect::kAccepted || effect == Effect::kLost) ++x.executed[f - 1];
      if (effect == Effect::kAccepted) x.taken[f - 1] = true;
      if (effect == Effect::kClosed) break;  // no attempt over a broken link
    }
    if (!x.taken[f - 1]) {
      x.result = NVX_RESULT_SEND_FAILED;
      x.messages = {e.failure};
      return x;
    }
  }
  x.result = e.records;
  x.messages = {e.success};
  return x;
}

std::string Hex2(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

std::vector<std::string> FaultArgs(const Row& row) {
  const Export& e = *row.e;
  const std::string cmd = "cmd=" + Hex2(e.command);
  // Receipts count from 1 over the whole run, the version query included.
  const int before = e.asks_version ? 1 : 0;
  const std::string target = std::to_string(before + Target(e));
  switch (row.fault) {
    case Fault::kRefusedWithinAttempts: {
      const int refusals = e.Attempts(row.link) - 1;
      if (refusals == 0) return {};
      return {"--fault", "refuse:" + cmd + ",count=" + std::to_string(refusals)};
    }
    case Fault::kRefusedBeyondAttempts:
      return {"--fault", "refuse:" + cmd + ",frame=" + target + "-"};
    case Fault::kSilentScale:
      return {"--fault", "silent"};
    case Fault::kLateReply:
      return {"--fault", "late:ms=3300," + cmd + ",frame=" + std::to_string(before + 1)};
    case Fault::kLateIntoNextFrame:
      return {"--fault", "late:ms=3300," + cmd + ",frame=" + std::to_string(before + 1), "--fault",
              "late:ms=1000," + cmd + ",frame=" + std::to_string(before + 3)};
    case Fault::kOneBytePieces:
      return {"--fault", "split:bytes=1,gap=2"};
    case Fault::kStrayBytes:
      return {"--fault", "stray:hex=400040"};
    case Fault::kPiecesAfterStrayBytes:
      // The byte 0 shares the first piece with STX; two more pieces follow.
      return {"--fault", "stray:hex=400040", "--fault", "split:sizes=4+1,gap=2"};
    case Fault::kBrokenChecksum:
      return {"--fault", "badsum:" + cmd + ",count=1"};
    case Fault::kClosedMidway:
      return {"--fault", "close:" + cmd + ",frame=" + target};
    default:
      return {};
  }
}

// ------------------------------------------------------------------- the test

struct Ui {
  UiEvent event;
  std::string text;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<std::string> lines;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find("\r\n", at);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Sets an environment variable for the object's life.
class EnvVar {
 public:
  EnvVar(std::string name, const std::string& value) : name_(std::move(name)) {
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~EnvVar() { ::unsetenv(name_.c_str()); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
};

class FaultMatrix : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    platform::TestSeam() = {};
    platform::TestSeam().local_time = [] {
      std::tm t{};
      t.tm_year = 124;
      t.tm_mon = 4;
      t.tm_mday = 17;
      t.tm_hour = 9;
      t.tm_min = 30;
      t.tm_sec = 15;
      return t;
    };
    platform::TestSeam().on_ui = [this](UiEvent event, const std::string& text) {
      ui_.push_back({event, text});
    };
    const Export& e = *GetParam().e;
    if (!e.input.empty()) {
      input_ = dir_.File("input.txt");
      std::ofstream(input_, std::ios::binary) << e.input;
    }
    scale_ = e.scale;
    if (e.upload_store > 0) {
      const std::string store = dir_.File("upload.txt");
      std::ofstream out(store, std::ios::binary);
      for (int i = 1; i <= e.upload_store; ++i) {
        out << ToHex({0, 0, 0, static_cast<uint8_t>(i), 0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF,
                      0x06})
            << "\n";
      }
      scale_.insert(scale_.end(), {"--upload", store});
    }
    if (e.Upload()) RemoveUploadFiles();
  }

  void TearDown() override {
    platform::TestSeam() = {};
    if (GetParam().e->Upload()) RemoveUploadFiles();
  }

  // Only the upload rows hold the lock on these files.
  static void RemoveUploadFiles() {
    std::remove((platform::ExecutableFolder() + "Record.txt").c_str());
    std::remove((platform::ExecutableFolder() + "Recordtj.txt").c_str());
  }
  static std::string UploadFile() { return platform::ExecutableFolder() + "Recordtj.txt"; }

  SimProcess Start(const std::vector<std::string>& faults) const {
    const Row& row = GetParam();
    std::vector<std::string> args = scale_;
    args.insert(args.end(), faults.begin(), faults.end());
    return row.link == Link::kTcp ? SimProcess::Tcp(row.address, args)
                                  : SimProcess::Serial(row.com, args);
  }

  // One call, and what must hold after every call.
  int32_t CallOnce() {
    const Row& row = GetParam();
    const CallArgs args = row.link == Link::kTcp
                              ? CallArgs{1, row.address.c_str(), input_.c_str(), 0}
                              : CallArgs{kSerialScaleNo, nullptr, input_.c_str(), row.com};
    ui_.clear();
    platform::SetFpuControlWord(0x037F);  // the host's own
    const int fds = OpenFdCount();
    const int32_t result = row.e->call(args);
    EXPECT_TRUE(NoneLeftOpen(fds));
    EXPECT_TRUE(LibraryControlWord());
    ExpectWindowClosed();
    return result;
  }

  void ExpectWindowClosed() const {
    bool exists = false;
    int closes = 0;
    for (const Ui& u : ui_) {
      switch (u.event) {
        case UiEvent::kProgressShow:
          EXPECT_EQ(closes, 0) << "shown again after it was closed: " << u.text;
          exists = true;
          break;
        case UiEvent::kProgressHide:
          EXPECT_TRUE(exists) << "hidden without a window";
          break;
        case UiEvent::kProgressClose:
          EXPECT_TRUE(exists) << "closed without a window";
          exists = false;
          ++closes;
          break;
        case UiEvent::kMessage:
          break;
      }
    }
    EXPECT_FALSE(exists) << "the progress window outlived the call";
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const Ui& u : ui_) {
      if (u.event == UiEvent::kMessage) texts.push_back(u.text);
    }
    return texts;
  }

  std::vector<std::string> LinkFailure(const char* message) const {
    std::vector<std::string> texts = {message};
    if (GetParam().e->asks_version) texts.push_back(kVersionFailedCaller);
    return texts;
  }

  void FrameRow();
  void ExpectHolds(const SimStore& got, const SimStore& clean, const Expected& x) const;

  TempDir dir_;
  std::string input_;
  std::vector<std::string> scale_;
  std::vector<Ui> ui_;
};

void FaultMatrix::FrameRow() {
  const Row& row = GetParam();
  const Export& e = *row.e;
  const size_t before = e.asks_version ? 1 : 0;

  std::vector<std::string> clean_log;
  SimStore clean_store;
  std::vector<std::string> clean_lines;
  {
    SCOPED_TRACE("without faults");
    SimProcess sim = Start({});
    ASSERT_EQ(CallOnce(), e.records);
    ASSERT_EQ(Messages(), std::vector<std::string>{e.success});
    clean_log = sim.LogLines();
    ASSERT_EQ(clean_log.size(), before + e.Frames()) << "the frames the description gives";
    clean_store = sim.Store();
    if (!e.Upload()) {
      ASSERT_EQ(clean_store.Of(e.command).records.size(), static_cast<size_t>(e.records));
    } else {
      clean_lines = ReadLines(UploadFile());
      ASSERT_EQ(clean_lines.size(), static_cast<size_t>(e.records));
      RemoveUploadFiles();
    }
  }

  const Expected x = Expect(row);
  SimProcess sim = Start(FaultArgs(row));
  EXPECT_EQ(CallOnce(), x.result);
  EXPECT_EQ(Messages(), x.messages);

  std::vector<std::string> log(static_cast<size_t>(x.version_sends),
                               before == 1 ? clean_log[0] : std::string());
  for (size_t f = 0; f < x.sends.size(); ++f) {
    log.insert(log.end(), static_cast<size_t>(x.sends[f]), clean_log[before + f]);
  }
  sim.WaitForLogLines(log.size());
  EXPECT_EQ(sim.LogLines(), log);
  ExpectHolds(sim.Store(), clean_store, x);

  if (e.Upload()) {
    // The file holds the blocks the call accepted, each once.
    size_t lines = 0;
    for (size_t f = 0; f < x.taken.size(); ++f) {
      if (x.taken[f]) lines += static_cast<size_t>(e.Carries(static_cast<int>(f) + 1).second);
    }
    EXPECT_EQ(ReadLines(UploadFile()),
              std::vector<std::string>(clean_lines.begin(), clean_lines.begin() + lines));
  }
}

// The scale holds exactly what it carried out: the records of those frames as
// the clean run left them, a closing result per closing frame carried out, the
// payload of a command carried out.
void FaultMatrix::ExpectHolds(const SimStore& got, const SimStore& clean, const Expected& x) const {
  const Export& e = *GetParam().e;
  const SimStore::Command have = got.Of(e.command);
  const SimStore::Command want = clean.Of(e.command);

  std::map<uint32_t, Bytes> records;
  for (int f = 1; f <= e.Frames(); ++f) {
    if (x.Executed(f) == 0) continue;
    const auto [first, count] = e.Carries(f);
    for (int i = first; i < first + count; ++i) {
      const auto it = want.records.find(static_cast<uint32_t>(i));
      if (it != want.records.end()) records.insert(*it);
    }
  }
  EXPECT_EQ(have.records, records);

  int executed = 0;
  for (int f = 1; f <= e.Frames(); ++f) executed += x.Executed(f);
  EXPECT_EQ(have.accepted, static_cast<uint32_t>(executed));

  const size_t closings = e.closing ? static_cast<size_t>(x.Executed(e.Frames())) : 0;
  ASSERT_EQ(have.closings.size(), closings);
  for (const SimStore::Closing& c : have.closings) {
    ASSERT_EQ(want.closings.size(), 1u);
    EXPECT_EQ(c.index, want.closings[0].index);
    EXPECT_TRUE(c.ok) << "closing " << c.index << " after " << c.received << " records";
  }

  EXPECT_EQ(have.has_payload, want.has_payload && x.Executed(1) > 0);
  if (have.has_payload) {
    EXPECT_EQ(have.payload, want.payload);
    EXPECT_EQ(have.decoded, want.decoded);
  }
  EXPECT_EQ(got.uploads, x.Executed(1) > 0 ? clean.uploads : static_cast<uint32_t>(e.upload_store));
}

TEST_P(FaultMatrix, Row) {
  const Row& row = GetParam();
  const Export& e = *row.e;
  switch (row.fault) {
    case Fault::kNothingListening:
      EXPECT_EQ(CallOnce(), NVX_RESULT_LINK_FAILED);
      EXPECT_EQ(Messages(), LinkFailure("打开socket失败"));
      break;
    case Fault::kNoSerialDevice: {
      EnvVar device("NORVATELIX_COM" + std::to_string(row.com), dir_.File("no-such-tty"));
      EXPECT_EQ(CallOnce(), NVX_RESULT_LINK_FAILED);
      EXPECT_EQ(Messages(), LinkFailure("与秤通讯失败"));
      break;
    }
    case Fault::kUnansweredProbe: {
      SimProcess sim = Start({});
      int echoes = 0;
      platform::TestSeam().ping = [&](const std::string& ip) {
        EXPECT_EQ(ip, row.address);
        ++echoes;
        return false;
      };
      EXPECT_EQ(CallOnce(), NVX_RESULT_NO_NETWORK);
      EXPECT_EQ(echoes, 3);
      EXPECT_EQ(Messages(), std::vector<std::string>{"网络不通"});
      EXPECT_TRUE(sim.LogLines().empty());
      const SimStore store = sim.Store();
      EXPECT_TRUE(store.Of(e.command).records.empty());
      EXPECT_EQ(store.uploads, static_cast<uint32_t>(e.upload_store));
      break;
    }
    default:
      FrameRow();
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrix, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace nvx::test
