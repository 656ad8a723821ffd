// Downsmxx: the description texts, long to a scale of kind "d", short to any
// other; QueryVersion only says whether the kind is asked first.
#include "api/download.h"
#include "norvatelix.h"
#include "records/numbered_text.h"

namespace nvx::api {

namespace {

DownloadPlan DescriptionPlan(const DownloadArgs&, const link::LinkState& s) {
  if (s.ScaleKind == "d") {
    return {records::LoadDescriptionFile60, records::BuildDescriptionFrame60, 1};
  }
  return {records::LoadDescriptionFile48, records::BuildDescriptionFrame48, 1};
}

const DownloadSettings kSettings{
    link::CmdDescriptions,
    VersionStep::kWhenQueryVersionIsSet,
    EveryScale,
    DescriptionPlan,
    true,
    3,
    1,
    "文本中没有说明信息",
    "正在发送说明信息",
    "条说明信息",
    "发送说明信息失败",
    "发送说明信息成功,共发送",
    "条说明信息",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downsmxx(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                             const char* FileName, int32_t PortNo,
                                             int32_t Separator, int32_t ShowMsg,
                                             int32_t QueryVersion) {
  return nvx::api::RunExport([&] {
    return nvx::api::RunDownload(nvx::api::kSettings,
                                 {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
  });
}
