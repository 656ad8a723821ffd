// Downkzxx2: extended information 2, one text of 60 characters per record, four records per frame.
// Only a scale of kind "d" above version 200 has it; the scale is asked on every call.
#include "api/download.h"
#include "norvatelix.h"
#include "records/numbered_text.h"

namespace nvx::api {

namespace {

const char* WithoutExtInfo2(const DownloadArgs&, const link::LinkState& s) {
  return s.ScaleVersion > 200 ? nullptr : "此秤没有此功能!";
}

DownloadPlan ExtInfo2Plan(const DownloadArgs&, const link::LinkState&) {
  return {records::LoadExtInfo2File, records::BuildExtInfo2Frame, 4};
}

const DownloadSettings kSettings{
    link::CmdExtInfo2,
    VersionStep::kAlways,
    WithoutExtInfo2,
    ExtInfo2Plan,
    true,
    3,
    1,
    "文本中没有扩展信息2",
    "正在发送扩展信息2",
    "条扩展信息2",
    "发送扩展信息2失败",
    "发送扩展信息2成功,共发送",
    "条扩展信息2",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downkzxx2(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                              const char* FileName, int32_t PortNo,
                                              int32_t Separator, int32_t ShowMsg) {
  return nvx::api::RunExport([&] {
    return nvx::api::RunDownload(nvx::api::kSettings,
                                 {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, 0});
  });
}
