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

int32_t RequestVersion(const Route& route) {
  LinkState& s = Link();
  // Only the first 20 bytes are written: what the buffer held before may stay.
  if (s.FrameBuffer.size() != kFrameBufferSize) s.FrameBuffer.resize(kFrameBufferSize);
  const FrameHead head = route.Head(CmdVersion);
  int32_t length = 0;
  BuildShortFrame(head.header, head.station, head.command, 1, 1, s.FrameBuffer, length);
  const std::string frame = FrameText(s.FrameBuffer, length);

  LinkRelease release;
  if (const int32_t r = OpenLink(route); r != NVX_RESULT_OK) return r;
  // No progress window is on the screen yet: every caller asks before its first text.
  if (SendWithAttempts(frame, route.tcp ? kTcpAttempts : kSerialAttempts)) return NVX_RESULT_OK;
  ShowMessageIfAsked("要秤的版本号失败");
  return NVX_RESULT_SEND_FAILED;
}

}  // namespace nvx::link
