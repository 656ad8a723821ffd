/*
 * Runs a master-data download from a row of settings: it checks the file, chooses the link, asks
 * the version if the row says so, then lets the row's functions accept the scale and pick the
 * record format. The file is loaded whole before the link opens, so a bad file sends no data
 * frame. Frames then go out in index order, with a closing frame if the row wants one. Versions
 * learned persist in the shared link state, which a call without a query reads.
 */
#include "api/download.h"

#include <string>

#include "platform/platform.h"

namespace nvx::api {

namespace {

// True when the version step runs for these arguments.
bool AsksVersion(VersionStep step, const DownloadArgs& args) {
  switch (step) {
    case VersionStep::kNever:
      return false;
    case VersionStep::kWhenQueryVersionIsSet:
      return args.QueryVersion > 0;
    case VersionStep::kAlways:
      return true;
  }
  return false;
}

int32_t RunDownload(const DownloadSettings& settings, const DownloadArgs& args) {
  ExportCall call(args.ShowMsg);

  const std::string file_name = args.FileName != nullptr ? args.FileName : "";
  if (!platform::FileExists(file_name)) {
    link::ShowMessageIfAsked(platform::HostTextToUtf8(file_name) + "文件不存在");
    return NVX_RESULT_NO_INPUT;
  }
  if (const int32_t r = call.ChooseLink(args.PortNo, args.ScaleNo, args.IP); r != NVX_RESULT_OK) {
    return r;
  }
  if (AsksVersion(settings.version_step, args)) {
    if (const int32_t r = call.AskVersion(); r != NVX_RESULT_OK) return r;
  }
  // What this query, or the last one of the process, learned.
  const link::LinkState& scale = link::Link();
  if (!settings.capable(args, scale)) {
    link::ShowMessageIfAsked(settings.unsupported);
    return NVX_RESULT_NOT_SUPPORTED;
  }

  const DownloadPlan plan = settings.plan(args, scale);
  records::RecordList& list = call.CreateRecordList();
  call.Progress("正在读文件" + platform::HostTextToUtf8(file_name));
  try {
    // Only the low byte separates fields: 300 (0x12C) becomes 0x2C, a comma.
    records::LoadRecords(list, file_name, *plan.kind, static_cast<uint8_t>(args.Separator & 0xFF));
  } catch (const records::InputFileError&) {
    link::ShowMessageIfAsked(platform::HostTextToUtf8(file_name) + "文件读取失败");
    return NVX_RESULT_NO_INPUT;  // the file is there but gives nothing to send
  }
  if (list.empty()) {
    if (settings.empty_list != nullptr) link::ShowMessageIfAsked(settings.empty_list);
    return NVX_RESULT_NO_INPUT;
  }

  const link::FrameHead head = call.StartFrames(settings.command);
  if (const int32_t r = call.OpenLink(); r != NVX_RESULT_OK) return r;
  call.Progress(settings.link_open.For(call.tcp()));

  // Every frame, the closing frame included, has the same attempts.
  auto send = [&](int32_t length) {
    return call.Send(length, settings.tcp_attempts, settings.serial_attempts);
  };
  // Indexes count from 1: nine records at four per frame start frames at 1, 5 and 9, and leave the
  // index at 10.
  uint16_t index = 1;  // of the next frame's first record
  while (index <= list.size()) {
    if (call.ShowsProgress()) {
      call.Progress(std::string("正在发送第") + std::to_string(index) +
                    settings.frame_tail.For(call.tcp()));
    }
    const records::DataFrame frame =
        records::BuildDataFrame(list, head, index, plan.records_per_frame, call.frame_buffer());
    if (!send(frame.length)) {
      call.Finish(settings.failure);
      return NVX_RESULT_SEND_FAILED;
    }
    // Advances by what the frame really held, which may be less than the plan's count at the end
    // of the list.
    index = static_cast<uint16_t>(index + frame.records);
    // The index is 16-bit: a list that fills it has been sent whole.
    if (index == 0) break;
  }
  // One less than the next index; after a wrap to 0 the cast gives 65535, the full count.
  const auto sent = static_cast<uint16_t>(index - 1);
  // The closing frame carries the total, so it can only be built after the loop. If it fails the
  // whole call fails, though every record was accepted.
  if (settings.closing_frame &&
      !send(records::BuildClosingFrame(head, sent, call.frame_buffer()))) {
    call.Finish(settings.failure);
    return NVX_RESULT_SEND_FAILED;
  }
  call.Finish(settings.success_head + std::to_string(sent) + settings.success_tail);
  return sent;
}

}  // namespace

int32_t Download(const DownloadSettings& settings, const DownloadArgs& args) {
  return RunExport([&] { return RunDownload(settings, args); });
}

}  // namespace nvx::api
