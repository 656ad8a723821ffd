/*
 * Turns a route into a frame head and an open link. OpenLink records the link kind in the shared
 * state before opening, so that ActiveLink then picks the matching pointer.
 */
#include "link/route.h"

#include <utility>

#include "link/link_state.h"
#include "norvatelix.h"
#include "platform/platform.h"

namespace nvx::link {

FrameHead Route::Head(uint8_t command) const {
  // The cast keeps the low byte: scale 257 gets station byte 1.
  return {0, tcp ? uint8_t{1} : static_cast<uint8_t>(scale_no), command};
}

int32_t OpenLink(const Route& route) {
  LinkState& s = Link();
  s.LinkIsTcp = route.tcp ? 1 : 0;
  if (!route.tcp) {
    // Assigning drops any port still held, and a failed open leaves the pointer null.
    s.SerialPort = platform::OpenSerial("COM" + std::to_string(route.port_no));
    if (s.SerialPort) return NVX_RESULT_OK;
    ShowMessageIfAsked("与秤通讯失败");
    return NVX_RESULT_LINK_FAILED;
  }
  platform::TcpOpenResult opened = platform::ConnectTcp(route.ip, platform::kScalePort);
  if (opened.error == platform::TcpOpenError::kNone && opened.link) {
    s.ClientSocket = std::move(opened.link);
    return NVX_RESULT_OK;
  }
  // Either the connect failed, or it returned without a connected socket.
  ShowMessageIfAsked(opened.error == platform::TcpOpenError::kRaised ? "打开socket失败"
                                                                     : "socket链接失败");
  return NVX_RESULT_LINK_FAILED;
}

}  // namespace nvx::link
