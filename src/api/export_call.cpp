#include "api/export_call.h"

#include <atomic>
#include <exception>

#include "link/exchange.h"
#include "link/version_query.h"
#include "records/record_list.h"

namespace nvx::api {

namespace {

constexpr uint16_t kControlWord = 0x133F;  // all exceptions masked, 64-bit precision, nearest
constexpr int kProbeEchoes = 3;

// The one progress window of the library; none between calls.
std::unique_ptr<platform::ProgressWindow> frmmywait;

std::atomic<bool> call_running{false};

}  // namespace

ExportCall::ExportCall(int32_t show_msg) { link::Link().ShowMsgFlag = show_msg; }

ExportCall::~ExportCall() {
  link::Link().ReleaseLinks();
  records_.reset();
  frmmywait.reset();
}

int32_t ExportCall::ChooseLink(int32_t port_no, int32_t scale_no, const char* ip) {
  if (port_no == 0) {
    route_ = {.tcp = true, .ip = ip != nullptr ? ip : ""};
    for (int i = 0; i < kProbeEchoes; ++i) {
      if (link::PingScale(route_.ip)) return NVX_RESULT_OK;
    }
    link::ShowMessageIfAsked("网络不通");
    return NVX_RESULT_NO_NETWORK;
  }
  route_ = {.tcp = false, .port_no = port_no, .scale_no = scale_no};
  return NVX_RESULT_OK;
}

int32_t ExportCall::AskVersion() {
  const int32_t r = link::RequestVersion(route_);
  if (r != NVX_RESULT_OK) link::ShowMessageIfAsked("要秤的版本号失败!");
  return r;
}

link::FrameHead ExportCall::StartFrames(uint8_t command, std::size_t buffer_size) {
  link::Link().FreshFrameBuffer(buffer_size);
  return route_.Head(command);
}

int32_t ExportCall::OpenLink() { return link::OpenLink(route_); }

bool ExportCall::Send(int32_t length, int tcp_attempts, int serial_attempts,
                      const link::ReplyHandler& on_accepted) {
  return link::SendWithAttempts(link::FrameText(frame_buffer(), length),
                                tcp() ? tcp_attempts : serial_attempts, on_accepted);
}

records::RecordList& ExportCall::CreateRecordList() {
  records_ = std::make_unique<records::RecordList>();
  return *records_;
}

void ExportCall::Progress(const std::string& text) {
  if (!ShowsProgress()) return;
  if (!frmmywait) frmmywait = platform::CreateProgressWindow();
  frmmywait->Show(text);
}

void ExportCall::HideProgress() {
  if (frmmywait) frmmywait->Hide();
}

void ExportCall::Finish(const std::string& message) {
  HideProgress();
  link::ShowMessageIfAsked(message);
}

int32_t RunExportImpl(int32_t (*thunk)(void*), void* body) noexcept {
  platform::SetFpuControlWord(kControlWord);
  // The state is process-wide: a second call, re-entered from a message
  // handler or from another thread, must not touch it.
  if (call_running.exchange(true)) return NVX_RESULT_BUSY;
  int32_t result = NVX_RESULT_INTERNAL_ERROR;
  try {
    result = thunk(body);
  } catch (...) {
    result = NVX_RESULT_INTERNAL_ERROR;
  }
  // A host that changed the control word from a message handler gets it back.
  platform::SetFpuControlWord(kControlWord);
  call_running.store(false);
  return result;
}

}  // namespace nvx::api
