/*
 * Passes platform calls on to the operating-system backend, with one process-wide seam object
 * whose hooks can watch or replace some of them. A ping or local-time hook answers in place of the
 * backend, while the message box and the progress window report to a hook and still reach the
 * backend. Where no hook is set, the backend alone decides.
 */
#include "platform/platform.h"

#include "platform/backend.h"
#include "platform/seam.h"

namespace nvx::platform {

Seam& TestSeam() {
  // Built on first use and shared by every caller, so a hook set through the reference applies to
  // later calls.
  static Seam seam;
  return seam;
}

namespace {

void Notify(UiEvent event, const std::string& text) {
  if (TestSeam().on_ui) TestSeam().on_ui(event, text);
}

// Tells the seam about every change the real window goes through.
class ObservedProgressWindow final : public ProgressWindow {
 public:
  explicit ObservedProgressWindow(std::unique_ptr<ProgressWindow> inner)
      : inner_(std::move(inner)) {}
  ~ObservedProgressWindow() override {
    // Without this reset the member would be destroyed after the body, and the close would be
    // reported while the window still existed.
    inner_.reset();
    Notify(UiEvent::kProgressClose, {});
  }
  void Show(const std::string& text) override {
    Notify(UiEvent::kProgressShow, text);
    // The event has gone out already, so the hook hears of it even when there is no inner window.
    if (inner_) inner_->Show(text);
  }
  void Hide() override {
    Notify(UiEvent::kProgressHide, {});
    if (inner_) inner_->Hide();
  }

 private:
  std::unique_ptr<ProgressWindow> inner_;
};

}  // namespace

TcpOpenResult ConnectTcp(const std::string& ip, uint16_t port) {
  return backend::ConnectTcp(ip, port, kConnectTimeoutMs);
}

std::unique_ptr<Transport> OpenSerial(const std::string& name) { return backend::OpenSerial(name); }

bool Ping(const std::string& ip) {
  if (TestSeam().ping) return TestSeam().ping(ip);
  return backend::Ping(ip, kEchoTimeoutMs);
}

uint32_t TickCount() { return backend::TickCount(); }

void DispatchMessages() {
  backend::DispatchMessages();
  if (TestSeam().on_dispatch) TestSeam().on_dispatch();
}

void ShowMessage(const std::string& text) {
  Notify(UiEvent::kMessage, text);
  backend::ShowMessage(text);
}

std::unique_ptr<ProgressWindow> CreateProgressWindow() {
  return std::make_unique<ObservedProgressWindow>(backend::CreateProgressWindow());
}

std::string ExecutableFolder() { return backend::ExecutableFolder(); }

bool FileExists(const std::string& path) { return backend::FileExists(path); }

bool TruncateFile(const std::string& path, uint64_t size) {
  return backend::TruncateFile(path, size);
}

PathInfo InspectPath(const std::string& path) { return backend::InspectPath(path); }

bool AppendToFile(const std::string& path, const std::string& bytes) {
  return backend::AppendToFile(path, bytes);
}

std::string HostTextToUtf8(const std::string& text) { return backend::HostTextToUtf8(text); }

std::tm LocalTime() {
  if (TestSeam().local_time) return TestSeam().local_time();
  return backend::LocalTime();
}

void SetFpuControlWord(uint16_t word) { backend::SetFpuControlWord(word); }

uint16_t GetFpuControlWord() { return backend::GetFpuControlWord(); }

}  // namespace nvx::platform
