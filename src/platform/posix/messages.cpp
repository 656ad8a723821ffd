// The user's eye on Linux: message boxes go to standard error, and there are
// no window messages to dispatch.
#include "platform/backend.h"
#include "platform/posix/posix.h"

namespace nvx::platform::backend {

void DispatchMessages() {}  // no window messages on Linux

void ShowMessage(const std::string& text) {
  posix::WriteLine("Norvatelix message: " + text + "\n");
}

}  // namespace nvx::platform::backend
