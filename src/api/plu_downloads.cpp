// DownAllPLU and DownAddPLU: the PLU records of the host's file, one per frame.
// They differ only in the command; what the scale does with each is its own.
#include "api/download.h"
#include "norvatelix.h"
#include "records/plu.h"

namespace nvx::api {

namespace {

// The format follows from whether the call asked the scale, and what it said.
DownloadPlan PluPlan(const DownloadArgs& args, const link::LinkState& s) {
  if (args.QueryVersion <= 0) return {records::LoadPluFileA, records::BuildPluFrameA, 1};
  if (s.ScaleKind == "d") return {records::LoadPluFileC, records::BuildPluFrameC, 1};
  return {records::LoadPluFileB, records::BuildPluFrameB, 1};
}

DownloadSettings PluSettings(uint8_t command) {
  return DownloadSettings{command,
                          VersionStep::kWhenQueryVersionIsSet,
                          EveryScale,
                          PluPlan,
                          /*closing_frame=*/true,
                          /*tcp_attempts=*/3,
                          /*serial_attempts=*/1,
                          "PLU文本中没有商品",
                          "正在发送PLU",
                          "条PLU",
                          "发送PLU失败",
                          "发送PLU成功,共发送",
                          "条PLU"};
}

const DownloadSettings kAllPlu = PluSettings(link::CmdAllPlu);
const DownloadSettings kAddPlu = PluSettings(link::CmdAddPlu);

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL DownAllPLU(int32_t /*Reserved*/, int32_t ScaleNo,
                                               const char* IP, const char* FileName, int32_t PortNo,
                                               int32_t Separator, int32_t ShowMsg,
                                               int32_t QueryVersion) {
  const nvx::api::DownloadArgs args{ScaleNo,   IP,      FileName,    PortNo,
                                    Separator, ShowMsg, QueryVersion};
  return nvx::api::RunExport([&] { return nvx::api::RunDownload(nvx::api::kAllPlu, args); });
}

extern "C" NVX_API int32_t NVX_CALL DownAddPLU(int32_t /*Reserved*/, int32_t ScaleNo,
                                               const char* IP, const char* FileName, int32_t PortNo,
                                               int32_t Separator, int32_t ShowMsg,
                                               int32_t QueryVersion) {
  const nvx::api::DownloadArgs args{ScaleNo,   IP,      FileName,    PortNo,
                                    Separator, ShowMsg, QueryVersion};
  return nvx::api::RunExport([&] { return nvx::api::RunDownload(nvx::api::kAddPlu, args); });
}
