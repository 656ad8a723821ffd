// Downcf: the ingredients, for a scale of kind "d".
#include "api/download.h"
#include "norvatelix.h"
#include "records/numbered_text.h"

namespace nvx::api {

namespace {

// Gives null for kind "d" and the refusal text for any other. With QueryVersion 0 the kind comes
// from the last query of the process, so the "x" held before any query is refused.
const char* WithoutIngredients(const DownloadArgs&, const link::LinkState& s) {
  return s.ScaleKind != "d" ? "此秤没有成份功能!" : nullptr;
}

DownloadPlan IngredientPlan(const DownloadArgs&, const link::LinkState&) {
  // Four records share a frame: ten ingredients go out as 4, 4 and 2.
  return {records::LoadIngredientFile, records::BuildIngredientFrame, 4};
}

// The initialisers are positional, and neighbouring texts share a type: two swapped lines would
// still compile and show the wrong message.
const DownloadSettings kSettings{
    link::CmdIngredients,
    VersionStep::kWhenQueryVersionIsSet,
    WithoutIngredients,
    IngredientPlan,
    true,
    3,
    1,
    "文本中没有成份信息",
    "正在发送成份信息",
    "条成份信息",
    "发送成份信息失败",
    "发送成份信息成功,共发送",
    "条成份信息",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downcf(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                           const char* FileName, int32_t PortNo, int32_t Separator,
                                           int32_t ShowMsg, int32_t QueryVersion) {
  return nvx::api::RunExport([&] {
    return nvx::api::RunDownload(nvx::api::kSettings,
                                 {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
  });
}
