#include "link/version_query.h"

#include "link/exchange.h"
#include "link/link_state.h"
#include "norvatelix.h"

namespace nvx::link {

namespace {

constexpr int kTcpAttempts = 3;
constexpr int kSerialAttempts = 1;

// The query's link lives only inside the query.
struct LinkRelease {
  ~LinkRelease() { Link().ReleaseLinks(); }
};

}  // namespace

int32_t RequestVersion() {
  LinkState& s = Link();
  s.HeaderByte = 0;
  s.ScaleNoByte = s.LinkIsTcp == 1 ? 1 : s.SerialScaleNo;
  s.RecordsPerFrame = 1;
  s.RecordIndex = 1;
  s.CommandCode = CmdVersion;
  if (s.FrameBuffer.size() != kFrameBufferSize) s.FrameBuffer.resize(kFrameBufferSize);
  s.BuildCallShortFrame();
  s.TakeFrameText();

  LinkRelease release;
  if (s.LinkIsTcp == 1) {
    switch (OpenClientSocket()) {
      case SocketOpen::kRaised:
        ShowMessageIfAsked("打开socket失败");
        return NVX_RESULT_LINK_FAILED;
      case SocketOpen::kNotActive:
        ShowMessageIfAsked("socket链接失败");
        return NVX_RESULT_LINK_FAILED;
      case SocketOpen::kOpen:
        break;
    }
    if (SendWithAttempts(s.FrameText, kTcpAttempts)) return NVX_RESULT_OK;
  } else {
    if (!OpenSerialPort(s.VersionComPort)) {
      ShowMessageIfAsked("与秤通讯失败");
      return NVX_RESULT_LINK_FAILED;
    }
    // No progress window is on the screen yet: every caller asks before its first text.
    if (SendWithAttempts(s.FrameText, kSerialAttempts)) return NVX_RESULT_OK;
  }
  ShowMessageIfAsked("要秤的版本号失败");
  return NVX_RESULT_SEND_FAILED;
}

}  // namespace nvx::link
