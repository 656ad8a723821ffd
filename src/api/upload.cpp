// UPRecord: the scale's stored records, block by block, into Record.txt (sale
// records of a kind "d" scale) or Recordtj.txt (statistics of any other kind)
// in the host executable's folder.
#include <algorithm>
#include <cstdio>
#include <string>

#include "api/export_call.h"
#include "link/upload_rule.h"
#include "norvatelix.h"
#include "platform/platform.h"
#include "records/upload_records.h"

namespace nvx::api {

namespace {

constexpr int kAttempts = 3;  // over either link
constexpr uint8_t kSalesPerRequest = 10;
constexpr uint8_t kStatisticsPerRequest = 16;

int32_t UploadRecords(int32_t scale_no, const char* ip, int32_t port_no, int32_t show_msg,
                      int32_t query_version) {
  ExportCall call(show_msg);
  if (const int32_t r = call.ChooseLink(port_no, scale_no, ip); r != NVX_RESULT_OK) return r;
  if (query_version <= 0) {
    link::ShowMessageIfAsked("此秤没有不能上传记录!");
    return NVX_RESULT_NOT_SUPPORTED;
  }
  if (const int32_t r = call.AskVersion(); r != NVX_RESULT_OK) return r;

  link::LinkState& s = call.state();
  // A serial link has no address: its lines end with an empty field, not with
  // the address of an earlier TCP/IP call.
  if (!call.tcp()) s.IPText.clear();
  const bool sales = s.ScaleKind == "d";
  s.OutputFileName = platform::ExecutableFolder() + (sales ? "Record.txt" : "Recordtj.txt");
  switch (platform::InspectPath(s.OutputFileName).kind) {
    case platform::PathKind::kMissing:
      break;
    case platform::PathKind::kRegularFile:
      // Lines appended to an earlier upload's file would pass for this one's.
      if (std::remove(s.OutputFileName.c_str()) != 0) {
        link::ShowMessageIfAsked("无法删除文件 " + platform::HostTextToUtf8(s.OutputFileName));
        return NVX_RESULT_INTERNAL_ERROR;
      }
      break;
    case platform::PathKind::kOther:
      // A FIFO would hold the call, a device or a folder would lose every line.
      link::ShowMessageIfAsked("不是普通文件 " + platform::HostTextToUtf8(s.OutputFileName));
      return NVX_RESULT_INTERNAL_ERROR;
  }

  const uint8_t per_request = sales ? kSalesPerRequest : kStatisticsPerRequest;
  call.SetFrameFields(link::CmdUpload, per_request);
  s.ReceivedCount = 0;
  s.MoreRecords = 1;
  if (const int32_t r = call.OpenLink(); r != NVX_RESULT_OK) return r;
  call.Progress("正在上传记录");

  const link::ReplyHandler upload_rule = link::UploadRule(records::DecodeUploadBlock);
  do {
    call.Progress("正在接收第" + std::to_string(s.ReceivedCount + 1) + "条记录");
    // No request asks for a record past the last index.
    s.RecordsPerFrame = static_cast<uint8_t>(
        std::min<uint32_t>(per_request, link::kLastUploadIndex + 1 - s.RecordIndex));
    s.BuildCallShortFrame();
    s.TakeFrameText();
    bool accepted = false;
    try {
      accepted = link::SendWithAttempts(s.FrameText, kAttempts, upload_rule);
    } catch (const records::UploadLinesLeftError&) {
      // Another attempt would write its lines after those of the failed one.
      call.Finish(sales ? "上传记录失败，文件中可能留有失败数据块的记录"
                        : "上传统计失败，文件中可能留有失败数据块的记录");
      return NVX_RESULT_SEND_FAILED;
    }
    if (!accepted) {
      call.Finish(sales ? "上传记录失败" : "上传统计失败");
      return NVX_RESULT_SEND_FAILED;
    }
  } while (s.MoreRecords == 1);

  call.Finish("共接受" + std::to_string(s.ReceivedCount) + "记录");
  return s.ReceivedCount;
}

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL UPRecord(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                             int32_t PortNo, int32_t ShowMsg,
                                             int32_t QueryVersion) {
  return nvx::api::RunExport(
      [&] { return nvx::api::UploadRecords(ScaleNo, IP, PortNo, ShowMsg, QueryVersion); });
}
