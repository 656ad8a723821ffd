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
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "call_fixture.h"
#include "exports_table.h"
#include "norvatelix.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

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
  // The target frame's first attempt is carried out but its acceptance comes
  // in a way that lets it meet a later frame, and the frame after the target
  // is refused in every attempt (100 ms late): the call must not pass that
  // refused frame off as accepted.
  kRetryAnsweredLate,  // the first attempt answered 3300 ms late, the retry at once
  kAnsweredTwice,      // the first attempt refused, then accepted 20 ms later
  kMalformedAhead,     // a malformed frame ahead of the first attempt's acceptance
  kStatusMissing,      // every reply to the target frame is STX, checksum, ETX
  kFlood,              // the target's first attempt meets 3200 ms of junk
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
    case Fault::kRetryAnsweredLate:
      return "RetryAnsweredLate";
    case Fault::kAnsweredTwice:
      return "AnsweredTwice";
    case Fault::kMalformedAhead:
      return "MalformedAhead";
    case Fault::kStatusMissing:
      return "StatusMissing";
    case Fault::kFlood:
      return "Flood";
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
    {Fault::kAnsweredTwice, Link::kTcp},
    {Fault::kStatusMissing, Link::kTcp},
    {Fault::kNothingListening, Link::kTcp},
    {Fault::kUnansweredProbe, Link::kTcp},
    {Fault::kRefusedWithinAttempts, Link::kSerial},
    {Fault::kRefusedBeyondAttempts, Link::kSerial},
    {Fault::kPiecesAfterStrayBytes, Link::kSerial},
    {Fault::kAnsweredTwice, Link::kSerial},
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
    {"DownSPZ", Fault::kRetryAnsweredLate, Link::kTcp},
    {"DownAllPLU", Fault::kRetryAnsweredLate, Link::kTcp},
    {"UPRecord", Fault::kRetryAnsweredLate, Link::kTcp},
    {"DownShort", Fault::kRetryAnsweredLate, Link::kSerial},
    {"Downbm", Fault::kMalformedAhead, Link::kTcp},
    {"DownOperator", Fault::kMalformedAhead, Link::kTcp},
    {"Downclearrecord", Fault::kMalformedAhead, Link::kTcp},
    {"UPRecord", Fault::kMalformedAhead, Link::kSerial},
    {"DownShort", Fault::kMalformedAhead, Link::kSerial},
    {"DownAllPLU", Fault::kFlood, Link::kTcp},
    {"UPRecord", Fault::kFlood, Link::kTcp},
    {"Downclearrecord", Fault::kFlood, Link::kSerial},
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
        if (row.com > 149) {
          std::fprintf(stderr, "fault matrix: more serial rows than COM20 to COM149\n");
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
    case Fault::kRetryAnsweredLate:
    case Fault::kAnsweredTwice:
    case Fault::kMalformedAhead:
      if (frame > Target(*row.e)) return Effect::kRefused;
      return frame == Target(*row.e) && attempt == 1 ? Effect::kLost : Effect::kAccepted;
    case Fault::kStatusMissing:
      return frame == Target(*row.e) ? Effect::kLost : Effect::kAccepted;
    case Fault::kFlood:
      return frame == Target(*row.e) && attempt == 1 ? Effect::kUnanswered : Effect::kAccepted;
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

std::vector<std::string> FaultArgs(const Row& row) {
  const Export& e = *row.e;
  const std::string cmd = CmdKey(e.command);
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
    case Fault::kRetryAnsweredLate:
    case Fault::kAnsweredTwice:
    case Fault::kMalformedAhead: {
      // The frame after the target: the target took two receipts.
      const std::string after = std::to_string(before + Target(e) + 2) + "-";
      std::vector<std::string> args = {"--fault", "refuse:" + cmd + ",frame=" + after, "--fault",
                                       "late:ms=100," + cmd + ",frame=" + after};
      const std::string at = cmd + ",frame=" + target;
      const std::vector<std::string> first =
          row.fault == Fault::kRetryAnsweredLate ? std::vector<std::string>{"late:ms=3300," + at}
          : row.fault == Fault::kAnsweredTwice
              ? std::vector<std::string>{"refuse:" + at, "again:status=0,ms=20," + at}
              : std::vector<std::string>{"ahead:gap=20," + at};
      for (const std::string& f : first) args.insert(args.end(), {"--fault", f});
      return args;
    }
    case Fault::kStatusMissing:
      return {"--fault", "short:bytes=0," + cmd + ",frame=" + target + "-" +
                             std::to_string(before + Target(e) + 2)};
    case Fault::kFlood:
      return {"--fault", "flood:ms=3200," + cmd + ",frame=" + target};
    default:
      return {};
  }
}

// ------------------------------------------------------------------- the test

class FaultMatrix : public CallTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    platform::TestSeam().local_time = FixedMoment;
    const Export& e = *GetParam().e;
    input_ = WriteInput(e, dir_);
    scale_ = ScaleFor(e, dir_);
    if (e.Upload()) RemoveUploadFiles();
  }

  void TearDown() override {
    CallTest::TearDown();
    // Only the upload rows hold the lock on the upload's files.
    if (GetParam().e->Upload()) RemoveUploadFiles();
  }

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
    const HostArgs args = ArgsFor(*row.e, row.link, row.address.c_str(), row.com, input_.c_str());
    ui.clear();
    return Checked([&] { return CallExport(row.e->name, args); });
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
    ASSERT_EQ(ui.Messages(), std::vector<std::string>{e.success});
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
  EXPECT_EQ(ui.Messages(), x.messages);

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
      EXPECT_EQ(ui.Messages(), LinkFailure("打开socket失败"));
      break;
    case Fault::kNoSerialDevice: {
      const ScopedEnv device("NORVATELIX_COM" + std::to_string(row.com),
                             dir_.File("no-such-tty").c_str());
      EXPECT_EQ(CallOnce(), NVX_RESULT_LINK_FAILED);
      EXPECT_EQ(ui.Messages(), LinkFailure("与秤通讯失败"));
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
      EXPECT_EQ(ui.Messages(), std::vector<std::string>{"网络不通"});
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
