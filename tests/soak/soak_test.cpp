// Calls at random against a scale that misbehaves at random, for about a
// minute: per call a random export, link and fault plan per received frame.
// No answer is fixed in advance; what must hold whatever the scale does is
// checked after every call. NVX_SOAK_SECONDS sets the time (default 55),
// NVX_SOAK_SEED repeats a run; the seed and the failing call's plan are printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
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

constexpr const char* kAddress = "127.13.0.1";
constexpr int kCom = 150;
// At most this many faults that cost a whole reply wait in one call, so that
// a call stays within seconds.
constexpr int kSlowFaultsPerCall = 3;

// The scale's behaviour for one call: fault rules keyed by receipt number.
struct Plan {
  std::vector<std::string> args;  // --fault options
  bool benign = true;             // nothing in it can make an attempt fail
};

class Planner {
  enum {
    kRefuse,
    kRefuseLate,
    kTwice,
    kPieces,
    kStray,
    kAhead,
    kBadSum,
    kShort,
    kClose,
    kSilent,
    kLate,
    kFlood,
    kKinds
  };

 public:
  explicit Planner(uint64_t seed) : random_(seed) {}

  Plan Make(const Export& e, Link link) {
    Plan plan;
    const int receipts = (e.Frames() + 1) * 3;
    const double density = std::vector<double>{0.0, 0.1, 0.25, 0.5}[Pick(4)];
    // A few kinds of misbehaviour per call, so that they meet each other; in
    // most calls a reply owed to an earlier attempt and a frame that is
    // refused slowly or not at all.
    std::vector<int> kinds;
    if (Pick(3) != 0) {
      kinds = {std::vector<int>{kTwice, kAhead, kLate}[Pick(3)],
               Pick(4) == 0 ? kSilent : kRefuseLate};
    } else {
      for (int k = 1 + Pick(3); k > 0; --k) kinds.push_back(Pick(kKinds));
    }
    const int choices = static_cast<int>(kinds.size());
    int slow = 0;
    for (int n = 1; n <= receipts; ++n) {
      // A version frame never gets answers that change the kind (status 3, a
      // reply cut short): the export would then rightly refuse to run.
      if (e.asks_version && Chance(density)) {
        Add(plan, n, sim::CmdVersion, link, true, kinds[Pick(choices)], slow);
      }
      if (Chance(density)) Add(plan, n, e.command, link, false, kinds[Pick(choices)], slow);
    }
    return plan;
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  int Between(int a, int b) { return std::uniform_int_distribution<int>(a, b)(random_); }

  void Add(Plan& plan, int n, uint8_t cmd, Link link, bool version, int kind, int& slow) {
    const std::string at = CmdKey(cmd) + ",frame=" + std::to_string(n);
    auto fault = [&](const std::string& spec) {
      plan.args.push_back("--fault");
      plan.args.push_back(spec);
    };
    const bool is_slow = kind == kSilent || kind == kLate || kind == kFlood || kind == kAhead ||
                         kind == kBadSum || kind == kShort;
    if (is_slow && slow >= kSlowFaultsPerCall) kind = kRefuse;
    if (kind == kClose && link == Link::kSerial) kind = kPieces;
    if (kind == kShort && version) kind = kBadSum;
    if (is_slow) ++slow;
    switch (kind) {
      case kRefuse: {
        const int statuses[] = {1, 2, 3, 4, 5, 7};
        int status = statuses[Pick(6)];
        if (version && status == 3) status = 1;
        fault("refuse:status=" + std::to_string(status) + "," + at);
        plan.benign = false;
        break;
      }
      case kRefuseLate:
        // A slow refusal: anything owed to an earlier frame arrives first.
        fault("refuse:status=" + std::string(version ? "1" : "3") + "," + at);
        fault("late:ms=" + std::to_string(Between(50, 200)) + "," + at);
        plan.benign = false;
        break;
      case kTwice:
        // Refused, then accepted a little later; or the same answer twice.
        if (Pick(2) == 0) {
          fault("refuse:status=" + std::string(version ? "1" : "3") + "," + at);
          fault("again:status=0,ms=" + std::to_string(Between(5, 60)) + "," + at);
          plan.benign = false;
        } else {
          fault("refuse:status=2," + at);
          fault("again:ms=" + std::to_string(Between(5, 60)) + "," + at);
          plan.benign = false;
        }
        break;
      case kPieces:
        fault("split:bytes=" + std::to_string(Between(1, 7)) + ",gap=1," + at);
        break;
      case kStray:
        // An ETX and a byte 0 among them.
        fault("stray:hex=" + std::string(Pick(2) == 0 ? "400340" : "40004003") + "," + at);
        break;
      case kAhead:
        fault("ahead:gap=" + std::to_string(Between(5, 500)) + "," + at);
        plan.benign = false;
        break;
      case kBadSum:
        fault("badsum:" + at);
        plan.benign = false;
        break;
      case kShort:
        fault("short:bytes=" + std::to_string(Between(0, 8)) + "," + at);
        plan.benign = false;
        break;
      case kClose:
        fault("close:" + at);
        plan.benign = false;
        break;
      case kSilent:
        fault("silent:" + at);
        plan.benign = false;
        break;
      case kLate:
        // Late, but within what the link waits for before the next frame.
        fault("late:ms=" + std::to_string(Between(3050, 3250)) + "," + at);
        plan.benign = false;
        break;
      case kFlood:
        fault("flood:ms=" + std::to_string(Between(200, 1500)) + (Pick(2) == 0 ? ",stx," : ",") +
              at);
        plan.benign = false;
        break;
    }
  }

  std::mt19937_64 random_;
};

// What a call does against a scale without faults.
struct Clean {
  std::vector<std::string> frames;  // distinct frames in order, the version query's first
  SimStore store;
  std::vector<std::string> lines;  // the upload's
};

// Consecutive equal lines folded into one, with the longest run.
std::vector<std::string> Folded(const std::vector<std::string>& log, size_t& longest_run) {
  std::vector<std::string> folded;
  longest_run = 0;
  size_t run = 0;
  for (const std::string& line : log) {
    if (!folded.empty() && folded.back() == line) {
      ++run;
    } else {
      folded.push_back(line);
      run = 1;
    }
    longest_run = std::max(longest_run, run);
  }
  return folded;
}

class Soak : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    platform::TestSeam().local_time = FixedMoment;
    platform::TestSeam().ping = [](const std::string&) { return true; };
    RemoveUploadFiles();
  }
  void TearDown() override {
    CallTest::TearDown();
    RemoveUploadFiles();
  }

  SimProcess Start(const Export& e, Link link, const std::vector<std::string>& faults) {
    std::vector<std::string> args = ScaleFor(e, dir_);
    args.insert(args.end(), faults.begin(), faults.end());
    return link == Link::kTcp ? SimProcess::Tcp(kAddress, args) : SimProcess::Serial(kCom, args);
  }

  int32_t Call(const Export& e, Link link) {
    const std::string input = WriteInput(e, dir_);
    return CallExport(e.name, ArgsFor(e, link, kAddress, kCom, input.c_str()));
  }

  const Clean& CleanRun(const Export& e, Link link) {
    const auto key = std::make_pair(std::string(e.name), link);
    auto it = clean_.find(key);
    if (it != clean_.end()) return it->second;
    Clean clean;
    {
      SimProcess sim = Start(e, link, {});
      EXPECT_EQ(Call(e, link), e.records) << e.name << ": without faults";
      size_t longest = 0;
      clean.frames = Folded(sim.LogLines(), longest);
      clean.store = sim.Store();
      if (e.Upload()) clean.lines = ReadLines(UploadFile());
      RemoveUploadFiles();
    }
    return clean_.emplace(key, std::move(clean)).first->second;
  }

  // Everything that must hold after a call, whatever the scale did.
  void Check(const Export& e, const Plan& plan, int32_t result, const SimProcess& sim,
             const Clean& clean) {
    const std::vector<std::string> messages = ui.Messages();
    if (result >= 0) {
      EXPECT_EQ(result, e.records);
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back(), e.success);
    } else {
      EXPECT_EQ(result, NVX_RESULT_SEND_FAILED) << "the only failure a scale can cause here";
      EXPECT_FALSE(plan.benign) << "a scale that accepts everything in time";
      const bool version_failed = messages.size() >= 2 &&
                                  messages[messages.size() - 2] == kVersionFailed &&
                                  messages.back() == kVersionFailedCaller;
      EXPECT_TRUE(version_failed || (!messages.empty() && messages.back() == e.failure))
          << ::testing::PrintToString(messages);
    }

    // Every frame went out whole, in order, each retry the same characters.
    size_t longest = 0;
    const std::vector<std::string> folded = Folded(sim.LogLines(), longest);
    EXPECT_LE(longest, 3u) << "no frame more often than its attempts";
    ASSERT_LE(folded.size(), clean.frames.size()) << ::testing::PrintToString(folded);
    EXPECT_TRUE(std::equal(folded.begin(), folded.end(), clean.frames.begin()))
        << ::testing::PrintToString(folded);
    if (result >= 0) {
      EXPECT_EQ(folded, clean.frames);
    }

    const SimStore store = sim.Store();
    const SimStore::Command have = store.Of(e.command);
    const SimStore::Command want = clean.store.Of(e.command);
    if (e.Upload()) {
      const std::vector<std::string> lines = ReadLines(UploadFile());
      EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size())
          << "a line twice";
      ASSERT_LE(lines.size(), clean.lines.size());
      EXPECT_TRUE(std::equal(lines.begin(), lines.end(), clean.lines.begin()));
      if (result >= 0) {
        EXPECT_EQ(lines.size(), static_cast<size_t>(result));
      }
    } else if (result >= 0) {
      // The scale took every frame of the call.
      EXPECT_EQ(have.records, want.records);
      if (e.closing) {
        ASSERT_FALSE(have.closings.empty());
        for (const SimStore::Closing& c : have.closings) EXPECT_TRUE(c.ok) << c.index;
      }
      EXPECT_EQ(have.has_payload, want.has_payload);
      EXPECT_EQ(have.decoded, want.decoded);
      EXPECT_EQ(store.uploads, clean.store.uploads);
    }
  }

  TempDir dir_;
  std::map<std::pair<std::string, Link>, Clean> clean_;
};

uint64_t SeedFromEnvironment() {
  if (const char* text = std::getenv("NVX_SOAK_SEED")) return std::strtoull(text, nullptr, 0);
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST_F(Soak, RandomFaultsNeverLoseARecordHangOrPassAFailureForSuccess) {
  const uint64_t seed = SeedFromEnvironment();
  const char* seconds_text = std::getenv("NVX_SOAK_SECONDS");
  const auto budget = std::chrono::seconds(seconds_text ? std::atoi(seconds_text) : 55);
  std::printf("soak: NVX_SOAK_SEED=%llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 pick(seed);
  Planner planner(seed ^ 0x9E3779B97F4A7C15ULL);
  const std::vector<Export>& exports = Exports();

  const auto start = std::chrono::steady_clock::now();
  int calls = 0;
  while (std::chrono::steady_clock::now() - start < budget && !HasFailure()) {
    const Export& e = exports[std::uniform_int_distribution<size_t>(0, exports.size() - 1)(pick)];
    const Link link = pick() % 2 == 0 ? Link::kTcp : Link::kSerial;
    const Clean& clean = CleanRun(e, link);
    const Plan plan = planner.Make(e, link);

    std::ostringstream what;
    what << "seed " << seed << ", call " << calls + 1 << ": " << e.name
         << (link == Link::kTcp ? " over TCP" : " over serial") << ", faults";
    for (const std::string& a : plan.args) what << ' ' << a;
    SCOPED_TRACE(what.str());

    SimProcess sim = Start(e, link, plan.args);
    ui.clear();
    const int32_t result = Checked([&] { return Call(e, link); });
    Check(e, plan, result, sim, clean);
    RemoveUploadFiles();
    ++calls;
  }
  std::printf("soak: %d calls in %lld s\n", calls,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()));
}

}  // namespace
}  // namespace nvx::test
