// The progress window on Linux.
#include <memory>

#include "platform/backend.h"
#include "platform/posix/posix.h"

namespace nvx::platform::backend {
namespace {

// There is no window on Linux: each text shown goes to standard error, and
// hiding or closing the window shows nothing.
class StderrProgress final : public ProgressWindow {
 public:
  void Show(const std::string& text) override {
    posix::WriteLine("Norvatelix progress: " + text + "\n");
  }
  void Hide() override {}
};

}  // namespace

std::unique_ptr<ProgressWindow> CreateProgressWindow() {
  return std::make_unique<StderrProgress>();
}

}  // namespace nvx::platform::backend
