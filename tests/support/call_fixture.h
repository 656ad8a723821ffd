// What a call shows and what it leaves behind: every message box and
// progress-window change in order, the checks every call must pass, and the
// fixtures of the tests that use the seam and that call the library.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/seam.h"

namespace nvx::test {

// The events as the record holds them.
inline std::string Message(const std::string& text) { return "message: " + text; }
inline std::string Show(const std::string& text) { return "progress: " + text; }
inline const std::string kHide = "hide";
inline const std::string kClose = "close";

// Every message box and progress-window change, in order: "message: <text>",
// "progress: <text>", "hide", "close".
class UiRecord {
 public:
  void Add(platform::UiEvent event, const std::string& text);
  void clear() { events.clear(); }

  // The texts of the message boxes and of the progress window, in order.
  std::vector<std::string> Messages() const;
  std::vector<std::string> Progress() const;

  std::vector<std::string> events;
  // A test's own reaction to each message box, after it is recorded.
  std::function<void(const std::string& text)> on_message;
};

// The progress window of the one call whose events start at `from`: shown only
// before it was closed, hidden or closed only while it is there, and gone at
// the end.
::testing::AssertionResult ProgressWindowGone(const std::vector<std::string>& events,
                                              std::size_t from = 0);

// As many descriptors open as `fds_before` were, or which ones are.
::testing::AssertionResult NoneLeftOpen(int fds_before);

// The FPU control word the library leaves set, whatever the host's was
// (bit 6 is reserved and may read either way).
::testing::AssertionResult LibraryControlWord();

// A fresh seam for every test, restored after it, whose UI events go to `ui`.
class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  UiRecord ui;
};

// The tests that call exports. After each test: no descriptor open that was
// not open before it, no link held, and the library's control word when the
// calls ran in this process.
class CallTest : public SeamTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One call on this thread, made with the host's own control word, and what
  // it must leave behind: no descriptor open, the library's control word, no
  // progress window.
  template <typename Call>
  auto Checked(Call&& call) {
    const std::size_t from = ui.events.size();
    const int fds = BeforeCall();
    const auto result = call();
    EXPECT_TRUE(NoneLeftOpen(fds));
    EXPECT_TRUE(LibraryControlWord());
    EXPECT_TRUE(ProgressWindowGone(ui.events, from));
    return result;
  }

  bool in_process = true;  // false when the test's calls all ran in another process

 private:
  // Sets the host's control word; the descriptors open now.
  static int BeforeCall();

  int fds_before_ = 0;
};

}  // namespace nvx::test
