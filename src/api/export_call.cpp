#include "api/export_call.h"

#include <atomic>
#include <exception>

#include "link/exchange.h"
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
  link::LinkState& s = state();
  if (port_no == 0) {
    s.IPText = ip != nullptr ? ip : "";
    s.LinkIsTcp = 1;
    for (int i = 0; i < kProbeEchoes; ++i) {
      if (link::PingScale(s.IPText)) return NVX_RESULT_OK;
    }
    link::ShowMessageIfAsked("网络不通");
    return NVX_RESULT_NO_NETWORK;
  }
  s.SerialScaleNo = scale_no;
  s.VersionComPort = port_no;
  s.LinkIsTcp = 0;
  return NVX_RESULT_OK;
}

void ExportCall::SetFrameFields(uint8_t command, uint8_t records_per_frame,
                                std::size_t buffer_size) {
  link::LinkState& s = state();
  s.HeaderByte = 0;
  s.ScaleNoByte = tcp() ? 1 : s.SerialScaleNo;
  s.CommandCode = command;
  s.FreshFrameBuffer(buffer_size);
  s.RecordIndex = 1;
  s.RecordsPerFrame = records_per_frame;
}

int32_t ExportCall::OpenLink(int32_t port_no) {
  if (tcp()) {
    switch (link::OpenClientSocket()) {
      case link::SocketOpen::kRaised:
        link::ShowMessageIfAsked("打开socket失败");
        return NVX_RESULT_LINK_FAILED;
      case link::SocketOpen::kNotActive:
        link::ShowMessageIfAsked("socket链接失败");
        return NVX_RESULT_LINK_FAILED;
      case link::SocketOpen::kOpen:
        return NVX_RESULT_OK;
    }
  }
  if (!link::OpenSerialPort(port_no)) {
    link::ShowMessageIfAsked("与秤通讯失败");
    return NVX_RESULT_LINK_FAILED;
  }
  return NVX_RESULT_OK;
}

bool ExportCall::SendBuiltFrame(int tcp_attempts, int serial_attempts) {
  link::LinkState& s = state();
  s.TakeFrameText();
  return link::SendWithAttempts(s.FrameText, tcp() ? tcp_attempts : serial_attempts);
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
