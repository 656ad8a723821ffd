// DownDateTime: sets the scale's clock to the computer's local date and time.
// Unlike the other commands it opens its link before it sets the frame fields,
// so the clock is read only once the scale can be reached.
#include "api/export_call.h"
#include "norvatelix.h"
#include "records/datetime_frame.h"

namespace nvx::api {

namespace {

constexpr int kTcpAttempts = 3;
constexpr int kSerialAttempts = 1;
constexpr std::size_t kSerialFrameBufferSize = 256;

int32_t SetDateTime(int32_t scale_no, const char* ip, int32_t port_no, int32_t show_msg) {
  ExportCall call(show_msg);
  if (const int32_t r = call.ChooseLink(port_no, scale_no, ip); r != NVX_RESULT_OK) return r;
  if (const int32_t r = call.OpenLink(); r != NVX_RESULT_OK) return r;
  call.Progress("正在发送日期");

  const link::FrameHead head = call.StartFrames(
      link::CmdDateTime, call.tcp() ? link::kFrameBufferSize : kSerialFrameBufferSize);
  // The clock is read here; a repeated attempt resends this same text.
  int32_t length = 0;
  records::BuildDateTimeFrame(head.header, head.station, head.command, call.frame_buffer(), length);
  if (!call.Send(length, kTcpAttempts, kSerialAttempts)) {
    call.Finish("传送日期失败");
    return NVX_RESULT_SEND_FAILED;
  }
  call.Finish("传送日期成功");
  return NVX_RESULT_OK;
}

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL DownDateTime(int32_t /*Reserved*/, int32_t ScaleNo,
                                                 const char* IP, int32_t PortNo, int32_t ShowMsg) {
  return nvx::api::RunExport([&] { return nvx::api::SetDateTime(ScaleNo, IP, PortNo, ShowMsg); });
}
