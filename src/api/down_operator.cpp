// DownOperator: the operators, for a scale of kind "d"; the scale is asked on
// every call, whatever QueryVersion holds.
#include "api/download.h"
#include "norvatelix.h"
#include "records/operators.h"

namespace nvx::api {

namespace {

// The kind tested here is fresh, because the version step below is kAlways; a kind left by an
// earlier call never decides.
const char* WithoutOperators(const DownloadArgs&, const link::LinkState& s) {
  return s.ScaleKind != "d" ? "此秤没有操作员功能!" : nullptr;
}

// Four operators share a frame, so six go out as 4 and 2. The plan reads neither argument.
DownloadPlan OperatorPlan(const DownloadArgs&, const link::LinkState&) {
  return {records::LoadOperatorFile, records::BuildOperatorFrame, 4};
}

// The values are matched by position alone; 3 and 1 are both plain counts, so exchanging them
// would compile unnoticed.
const DownloadSettings kSettings{
    link::CmdOperators,
    VersionStep::kAlways,
    WithoutOperators,
    OperatorPlan,
    true,
    3,
    1,
    "文件中没有操作员记录",
    LinkText("正在发送操作员", "正在下发操作员"),
    "条操作员",
    "发送操作员失败",
    "发送操作员成功,共发送",
    "条操作员",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL DownOperator(int32_t /*Reserved*/, int32_t ScaleNo,
                                                 const char* IP, const char* FileName,
                                                 int32_t PortNo, int32_t Separator, int32_t ShowMsg,
                                                 int32_t /*QueryVersion*/) {
  return nvx::api::RunExport([&] {
    // The closing 0 fills QueryVersion, which neither the kAlways step nor the two functions above
    // read.
    return nvx::api::RunDownload(nvx::api::kSettings,
                                 {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, 0});
  });
}
