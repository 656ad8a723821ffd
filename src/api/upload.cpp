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

  const records::UploadKind kind = link::Link().ScaleKind == "d" ? records::UploadKind::kSales
                                                                 : records::UploadKind::kStatistics;
  const bool sales = kind == records::UploadKind::kSales;
  // A serial link has no address: its lines end with an empty field.
  records::UploadSink sink{
      .file_name = platform::ExecutableFolder() + (sales ? "Record.txt" : "Recordtj.txt"),
      .address = call.tcp() ? call.route().ip : "",
      .count = 0,
  };
  switch (platform::InspectPath(sink.file_name).kind) {
    case platform::PathKind::kMissing:
      break;
    case platform::PathKind::kRegularFile:
      // Lines appended to an earlier upload's file would pass for this one's.
      if (std::remove(sink.file_name.c_str()) != 0) {
        link::ShowMessageIfAsked("无法删除文件 " + platform::HostTextToUtf8(sink.file_name));
        return NVX_RESULT_INTERNAL_ERROR;
      }
      break;
    case platform::PathKind::kOther:
      // A FIFO would hold the call, a device or a folder would lose every line.
      link::ShowMessageIfAsked("不是普通文件 " + platform::HostTextToUtf8(sink.file_name));
      return NVX_RESULT_INTERNAL_ERROR;
  }

  const uint8_t per_request = sales ? kSalesPerRequest : kStatisticsPerRequest;
  const link::FrameHead head = call.StartFrames(link::CmdUpload);
  if (const int32_t r = call.OpenLink(); r != NVX_RESULT_OK) return r;
  call.Progress("正在上传记录");

  link::UploadProgress progress;
  const link::ReplyHandler upload_rule =
      link::UploadRule(progress, [&](const link::ReplyBuffer& reply) {
        return records::DecodeUploadBlock(reply, kind, sink);
      });
  do {
    call.Progress("正在接收第" + std::to_string(sink.count + 1) + "条记录");
    // No request asks for a record past the last index.
    progress.count = static_cast<uint8_t>(
        std::min<uint32_t>(per_request, link::kLastUploadIndex + 1 - progress.index));
    int32_t length = 0;
    link::BuildShortFrame(head.header, head.station, head.command, progress.count, progress.index,
                          call.frame_buffer(), length);
    bool accepted = false;
    try {
      accepted = call.Send(length, kAttempts, kAttempts, upload_rule);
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
  } while (progress.more);

  call.Finish("共接受" + std::to_string(sink.count) + "记录");
  return sink.count;
}

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL UPRecord(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                             int32_t PortNo, int32_t ShowMsg,
                                             int32_t QueryVersion) {
  return nvx::api::RunExport(
      [&] { return nvx::api::UploadRecords(ScaleNo, IP, PortNo, ShowMsg, QueryVersion); });
}
