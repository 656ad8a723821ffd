// Downkzxx1: extended information 1, four texts of their own length per record, one record per
// frame. Only a scale of kind "d" above version 200 has it; the scale is asked on every call.
#include "api/download.h"
#include "norvatelix.h"
#include "records/ext_info1.h"

namespace nvx::api {

namespace {

const char* WithoutExtInfo1(const DownloadArgs&, const link::LinkState& s) {
  return s.ScaleVersion > 200 ? nullptr : "此秤没有此功能!";
}

DownloadPlan ExtInfo1Plan(const DownloadArgs&, const link::LinkState&) {
  return {records::LoadExtInfo1File, records::BuildExtInfo1Frame, 1};
}

const DownloadSettings kSettings{
    link::CmdExtInfo1,
    VersionStep::kAlways,
    WithoutExtInfo1,
    ExtInfo1Plan,
    true,
    3,
    1,
    "文本中没有扩展信息1",
    "正在发送扩展信息1",
    "条扩展信息1",
    "发送扩展信息1失败",
    "发送扩展信息1成功,共发送",
    "条扩展信息1",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downkzxx1(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                              const char* FileName, int32_t PortNo,
                                              int32_t Separator, int32_t ShowMsg) {
  return nvx::api::RunExport([&] {
    return nvx::api::RunDownload(nvx::api::kSettings,
                                 {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, 0});
  });
}
