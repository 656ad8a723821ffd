// Downclearrecordpass: hands the scale the password that guards the clearing of
// its records. The password goes into no message, progress text or log.
#include "api/export_call.h"
#include "norvatelix.h"
#include "records/password_frame.h"

namespace nvx::api {

namespace {

constexpr int kAttempts = 3;  // over either link

int32_t SendClearPassword(int32_t scale_no, const char* ip, int32_t port_no, int32_t show_msg,
                          int32_t query_version, int32_t password) {
  ExportCall call(show_msg);
  if (const int32_t r = call.ChooseLink(port_no, scale_no, ip); r != NVX_RESULT_OK) return r;
  if (query_version <= 0) {
    link::ShowMessageIfAsked("此秤没有清楚记录密码功能!");
    return NVX_RESULT_NOT_SUPPORTED;
  }
  // Only the answer counts: every scale that answers, refusing or not, gets the password.
  if (const int32_t r = call.AskVersion(); r != NVX_RESULT_OK) return r;

  const link::FrameHead head = call.StartFrames(link::CmdClearPassword);
  if (const int32_t r = call.OpenLink(); r != NVX_RESULT_OK) return r;
  call.Progress(LinkText("正在发送清记录密码", "正在清记录密码").For(call.tcp()));

  int32_t length = 0;
  records::BuildClearPasswordFrame(head.header, head.station, head.command, password,
                                   call.frame_buffer(), length);
  if (!call.Send(length, kAttempts, kAttempts)) {
    call.Finish("发送清记录密码失败");
    return NVX_RESULT_SEND_FAILED;
  }
  call.Finish("发送清记录密码成功");
  return NVX_RESULT_OK;
}

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downclearrecordpass(int32_t /*Reserved*/, int32_t ScaleNo,
                                                        const char* IP, int32_t PortNo,
                                                        int32_t ShowMsg, int32_t QueryVersion,
                                                        int32_t Password) {
  return nvx::api::RunExport([&] {
    return nvx::api::SendClearPassword(ScaleNo, IP, PortNo, ShowMsg, QueryVersion, Password);
  });
}
