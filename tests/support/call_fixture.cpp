/*
 * Records what a call shows and checks what it leaves behind. The seam's UI hook turns each event
 * into prefixed text in `ui`, and the filters and the progress-window check recognise events by
 * those same prefixes. SetUp installs the hook and then counts the open descriptors; TearDown
 * compares against that count before it resets the seam.
 */
#include "call_fixture.h"

#include <ios>

#include "link/link_state.h"
#include "platform/platform.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

constexpr uint16_t kHostControlWord = 0x037F;  // a host's own: the x87 default

// The texts of the events that start with `prefix` ("message: ", "progress: ").
std::vector<std::string> Only(const std::vector<std::string>& events, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    // Searching from position 0 matches only at the start, so a message box whose text contains
    // "progress: " stays a message.
    if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
  }
  return out;
}

}  // namespace

void UiRecord::Add(platform::UiEvent event, const std::string& text) {
  switch (event) {
    case platform::UiEvent::kMessage:
      events.push_back(Message(text));
      if (on_message) on_message(text);
      break;
    case platform::UiEvent::kProgressShow:
      events.push_back(Show(text));
      break;
    case platform::UiEvent::kProgressHide:
      events.push_back(kHide);
      break;
    case platform::UiEvent::kProgressClose:
      events.push_back(kClose);
      break;
  }
}

std::vector<std::string> UiRecord::Messages() const { return Only(events, Message("")); }

std::vector<std::string> UiRecord::Progress() const { return Only(events, Show("")); }

::testing::AssertionResult ProgressWindowGone(const std::vector<std::string>& events,
                                              std::size_t from) {
  // Hiding leaves the window in existence; only closing ends it. So "progress: 1", "hide", "close"
  // passes, while "progress: 1", "hide" fails at the end. Message events are skipped, and no
  // events at all pass.
  bool exists = false;
  bool closed = false;
  for (std::size_t i = from; i < events.size(); ++i) {
    const std::string& e = events[i];
    if (e.rfind(Show(""), 0) == 0) {
      if (closed) return ::testing::AssertionFailure() << "shown again after it was closed: " << e;
      exists = true;
    } else if (e == kHide && !exists) {
      return ::testing::AssertionFailure() << "hidden without a window";
    } else if (e == kClose) {
      if (!exists) return ::testing::AssertionFailure() << "closed without a window";
      exists = false;
      closed = true;
    }
  }
  if (exists) return ::testing::AssertionFailure() << "the progress window outlived the call";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult NoneLeftOpen(int fds_before) {
  const int now = OpenFdCount();
  if (now == fds_before) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << now << " descriptors open, not " << fds_before
         << ": a socket, port or file was left open: " << ::testing::PrintToString(OpenFds());
}

::testing::AssertionResult LibraryControlWord() {
  const unsigned word = platform::GetFpuControlWord();
  // Clearing bit 6 lets both 0x133F and 0x137F pass. The host's 0x037F becomes 0x033F and fails.
  if ((word & ~0x40u) == 0x133F) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "FPU control word 0x" << std::hex << word << ", not 0x133F (bit 6 aside)";
}

void SeamTest::SetUp() {
  platform::TestSeam() = {};
  // The hook captures this fixture, so TearDown must drop it before the fixture is destroyed.
  platform::TestSeam().on_ui = [this](platform::UiEvent event, const std::string& text) {
    ui.Add(event, text);
  };
}

void SeamTest::TearDown() { platform::TestSeam() = {}; }

void CallTest::SetUp() {
  SeamTest::SetUp();
  fds_before_ = OpenFdCount();
}

void CallTest::TearDown() {
  EXPECT_TRUE(NoneLeftOpen(fds_before_));
  EXPECT_EQ(link::Link().ClientSocket, nullptr);
  EXPECT_EQ(link::Link().SerialPort, nullptr);
  // Calls made in another process never touch this one's control word.
  if (in_process) {
    EXPECT_TRUE(LibraryControlWord());
  }
  SeamTest::TearDown();
}

int CallTest::BeforeCall() {
  // Set anew before each call, so a word left by an earlier call cannot satisfy the check
  // afterwards.
  platform::SetFpuControlWord(kHostControlWord);
  return OpenFdCount();
}

}  // namespace nvx::test
