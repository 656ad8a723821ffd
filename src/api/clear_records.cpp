// Downclearrecord: one short frame that tells the scale to clear its records.
#include "api/export_call.h"
#include "norvatelix.h"

namespace nvx::api {

namespace {

constexpr int kAttempts = 3;  // over either link

// The frame fields are set before the link opens, and both must precede the send. A failed step
// returns its code at once; a frame not accepted after the attempts gives NVX_RESULT_SEND_FAILED.
int32_t ClearRecords(int32_t scale_no, const char* ip, int32_t port_no, int32_t show_msg) {
  ExportCall call(show_msg);
  if (const int32_t r = call.ChooseLink(port_no, scale_no, ip); r != NVX_RESULT_OK) return r;
  const link::FrameHead head = call.StartFrames(link::CmdClearRecords);
  if (const int32_t r = call.OpenLink(); r != NVX_RESULT_OK) return r;
  call.Progress(LinkText("正在发送清记录命令", "正在清记录命令").For(call.tcp()));

  int32_t length = 0;
  link::BuildShortFrame(head.header, head.station, head.command, 1, 1, call.frame_buffer(), length);
  // Both counts are kAttempts, so a serial line gets as many tries as TCP/IP, unlike the clock
  // command with its single serial try.
  if (!call.Send(length, kAttempts, kAttempts)) {
    call.Finish("发送清记录命令失败");
    return NVX_RESULT_SEND_FAILED;
  }
  call.Finish("发送清记录命令成功");
  return NVX_RESULT_OK;
}

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downclearrecord(int32_t /*Reserved*/, int32_t ScaleNo,
                                                    const char* IP, int32_t PortNo, int32_t ShowMsg,
                                                    int32_t /*QueryVersion*/) {
  // QueryVersion is dropped here: no version is asked and no kind tested before the command goes
  // out.
  return nvx::api::RunExport([&] { return nvx::api::ClearRecords(ScaleNo, IP, PortNo, ShowMsg); });
}
