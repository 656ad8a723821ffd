// DownShort: the whole shortcut-key table, 11 keys per frame, no closing frame.
// The scale's kind chooses the table: 176 keys for "x", 196 for any other.
#include "records/shortcut_keys.h"

#include "api/download.h"
#include "norvatelix.h"

namespace nvx::api {

namespace {

// Without a query the kind is what the process last learned ("x" before any).
DownloadPlan ShortcutKeyPlan(const DownloadArgs&, const link::LinkState& s) {
  if (s.ScaleKind == "x") {
    return {records::LoadShortcutKeyFile176, records::BuildShortcutKeyFrame176, 11};
  }
  return {records::LoadShortcutKeyFile196, records::BuildShortcutKeyFrame196, 11};
}

const DownloadSettings kShortcutKeys{
    link::CmdShortcutKeys,
    VersionStep::kWhenQueryVersionIsSet,
    EveryScale,
    ShortcutKeyPlan,
    /*closing_frame=*/false,
    /*tcp_attempts=*/3,
    /*serial_attempts=*/3,
    /*empty_list=*/nullptr,
    {"正在下发快捷键", "正在发送快捷键"},
    "条快捷键",
    "发送快捷键失败",
    "发送快捷键成功,共发送",
    "个快捷键",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL DownShort(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                              const char* FileName, int32_t PortNo,
                                              int32_t Separator, int32_t ShowMsg,
                                              int32_t QueryVersion) {
  const nvx::api::DownloadArgs args{ScaleNo,   IP,      FileName,    PortNo,
                                    Separator, ShowMsg, QueryVersion};
  return nvx::api::RunExport([&] { return nvx::api::RunDownload(nvx::api::kShortcutKeys, args); });
}
