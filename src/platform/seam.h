// The one place where tests replace what they cannot reach for real (an
// unanswered ICMP echo, the wall clock) and watch what a call shows. Every hook
// is empty in a shipped library.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace nvx::platform {

enum class UiEvent {
  kMessage,       // a message box with the text
  kProgressShow,  // the progress window shows the text
  kProgressHide,  // the progress window is hidden
  kProgressClose  // the progress window is destroyed
};

struct Seam {
  // Replaces one ICMP echo.
  std::function<bool(const std::string& ip)> ping;
  // Replaces the wall clock.
  std::function<std::tm()> local_time;
  // Runs in every pass that dispatches window messages.
  std::function<void()> on_dispatch;
  // Sees every message box and progress-window change (texts in UTF-8).
  std::function<void(UiEvent, const std::string&)> on_ui;
};

Seam& TestSeam();

}  // namespace nvx::platform
