// Downbm: the departments, for every scale kind but "x" and "a". Without a
// query the kind is what the last query of the process left ("x" before any).
#include "api/download.h"
#include "norvatelix.h"
#include "records/commodity_group.h"

namespace nvx::api {

namespace {

const char* WithoutDepartments(const DownloadArgs&, const link::LinkState& s) {
  return s.ScaleKind == "x" || s.ScaleKind == "a" ? "此秤没有部门功能!" : nullptr;
}

DownloadPlan DepartmentPlan(const DownloadArgs&, const link::LinkState&) {
  return {records::LoadDepartmentFile, records::BuildDepartmentFrame, 4};
}

const DownloadSettings kSettings{
    link::CmdDepartments,
    VersionStep::kWhenQueryVersionIsSet,
    WithoutDepartments,
    DepartmentPlan,
    true,
    3,
    1,
    "文本中没有部门信息",
    "正在发送部门",
    "条部门",
    "发送部门失败",
    "发送部门成功,共发送",
    "条部门",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downbm(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                           const char* FileName, int32_t PortNo, int32_t Separator,
                                           int32_t ShowMsg, int32_t QueryVersion) {
  return nvx::api::RunExport([&] {
    return nvx::api::RunDownload(nvx::api::kSettings,
                                 {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
  });
}
