// What a call shows and what it leaves behind: every message box and
// progress-window change in order, and the checks every call must pass.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "sim_process.h"

namespace nvx::test {

// Records into `events`: "message: <text>", "progress: <text>", "hide", "close".
inline std::function<void(platform::UiEvent, const std::string&)> RecordUi(
    std::vector<std::string>& events) {
  return [&events](platform::UiEvent event, const std::string& text) {
    switch (event) {
      case platform::UiEvent::kMessage:
        events.push_back("message: " + text);
        break;
      case platform::UiEvent::kProgressShow:
        events.push_back("progress: " + text);
        break;
      case platform::UiEvent::kProgressHide:
        events.push_back("hide");
        break;
      case platform::UiEvent::kProgressClose:
        events.push_back("close");
        break;
    }
  };
}

// The texts of the events that start with `prefix` ("message: ", "progress: ").
inline std::vector<std::string> Only(const std::vector<std::string>& events,
                                     const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
  }
  return out;
}

// Watches the seam's UI for as long as it lives.
class UiWatch {
 public:
  UiWatch() { platform::TestSeam().on_ui = RecordUi(events); }
  ~UiWatch() { platform::TestSeam().on_ui = nullptr; }
  UiWatch(const UiWatch&) = delete;
  UiWatch& operator=(const UiWatch&) = delete;

  std::vector<std::string> Messages() const { return Only(events, "message: "); }
  std::vector<std::string> Progress() const { return Only(events, "progress: "); }

  std::vector<std::string> events;
};

// The progress window, when one was shown, is gone at the end and was never
// shown again after it was closed.
inline ::testing::AssertionResult ProgressWindowGone(const std::vector<std::string>& events) {
  bool exists = false;
  bool closed = false;
  for (const std::string& e : events) {
    if (e.rfind("progress: ", 0) == 0) {
      if (closed) return ::testing::AssertionFailure() << "shown again after it was closed: " << e;
      exists = true;
    } else if (e == "close") {
      exists = false;
      closed = true;
    }
  }
  if (exists) return ::testing::AssertionFailure() << "the progress window outlived the call";
  return ::testing::AssertionSuccess();
}

// As many descriptors open as `fds_before` were, or which ones are.
inline ::testing::AssertionResult NoneLeftOpen(int fds_before) {
  const int now = OpenFdCount();
  if (now == fds_before) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << now << " descriptors open, not " << fds_before
         << ": a socket, port or file was left open: " << ::testing::PrintToString(OpenFds());
}

// The FPU control word the library leaves set, whatever the host's was
// (bit 6 is reserved and may read either way).
inline ::testing::AssertionResult LibraryControlWord() {
  const unsigned word = platform::GetFpuControlWord();
  if ((word & ~0x40u) == 0x133F) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "FPU control word 0x" << std::hex << word << ", not 0x133F (bit 6 aside)";
}

}  // namespace nvx::test
