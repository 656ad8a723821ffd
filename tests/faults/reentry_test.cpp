// A call made while another runs, from the running call's own message dispatch
// or from a second thread, returns NVX_RESULT_BUSY at once and leaves the running
// call to finish with its own result.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "call_fixture.h"
#include "norvatelix.h"
#include "platform/seam.h"
#include "sim_process.h"

namespace nvx {
namespace {

using Reentry = test::CallTest;

TEST_F(Reentry, FromTheDispatchHook) {
  test::SimProcess sim = test::SimProcess::Tcp("127.9.0.1", {"--fault", "late:ms=300"});
  std::vector<int32_t> nested;
  platform::TestSeam().on_dispatch = [&] {
    if (nested.size() < 3) nested.push_back(Downclearrecord(0, 1, "127.9.0.1", 0, 1, 0));
  };
  EXPECT_EQ(Downclearrecord(0, 1, "127.9.0.1", 0, 0, 0), NVX_RESULT_OK);
  // The wait blocks until the reply comes, so it dispatches only a few times.
  ASSERT_FALSE(nested.empty());
  EXPECT_EQ(nested, std::vector<int32_t>(nested.size(), NVX_RESULT_BUSY));
  EXPECT_EQ(sim.LogLines().size(), 1u) << "the nested calls sent nothing";
}

TEST_F(Reentry, FromASecondThread) {
  test::SimProcess sim = test::SimProcess::Tcp("127.9.0.2", {"--fault", "late:ms=500"});
  std::atomic<bool> waiting{false};
  platform::TestSeam().on_dispatch = [&] { waiting = true; };
  int32_t first = 1;
  std::thread running([&] { first = Downclearrecord(0, 1, "127.9.0.2", 0, 0, 0); });
  while (!waiting) std::this_thread::yield();
  const int32_t second = Downclearrecord(0, 1, "127.9.0.2", 0, 0, 0);
  running.join();
  EXPECT_EQ(second, NVX_RESULT_BUSY);
  EXPECT_EQ(first, NVX_RESULT_OK);
  EXPECT_EQ(sim.LogLines().size(), 1u);
}

}  // namespace
}  // namespace nvx
