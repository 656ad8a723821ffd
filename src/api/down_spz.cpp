// DownSPZ: the commodity groups. The host's QueryVersion alone says whether the
// scale has them; the scale is never asked.
#include "api/download.h"
#include "norvatelix.h"
#include "records/commodity_group.h"

namespace nvx::api {

namespace {

// Only 0 is refused. A negative QueryVersion such as -1 passes, unlike in the downloads that test
// for a value above 0.
const char* WithoutGroups(const DownloadArgs& args, const link::LinkState&) {
  return args.QueryVersion == 0 ? "此秤没有商品组功能!" : nullptr;
}

// Neither the scale's state nor the arguments matter: nine groups always go out as 4, 4 and 1.
DownloadPlan GroupPlan(const DownloadArgs&, const link::LinkState&) {
  return {records::LoadCommodityGroupFile, records::BuildCommodityGroupFrame, 4};
}

// With kNever the link state may still describe an earlier scale, so the two functions above must
// not start to rely on it.
const DownloadSettings kSettings{
    link::CmdCommodityGroups,
    VersionStep::kNever,
    WithoutGroups,
    GroupPlan,
    true,
    3,
    1,
    "文本中没有商品组记录",
    "正在发送商品组",
    "条商品组",
    "发送商品组失败",
    "发送商品组成功,共发送",
    "条商品组",
};

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL DownSPZ(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                            const char* FileName, int32_t PortNo, int32_t Separator,
                                            int32_t ShowMsg, int32_t QueryVersion) {
  // QueryVersion has to be handed on although no query follows, since WithoutGroups reads it.
  return nvx::api::RunExport([&] {
    return nvx::api::RunDownload(nvx::api::kSettings,
                                 {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
  });
}
