// Downhzc, Downguanggao and Downjldw: the fixed-size tables of character
// strings, advertisements and units of measure. Each sends its whole table,
// zero records after the host's lines, and no closing frame.
#include "api/download.h"
#include "norvatelix.h"
#include "records/advertisements.h"
#include "records/char_strings.h"
#include "records/measure_units.h"

namespace nvx::api {

namespace {

// Kind "d" takes 20-character strings, five per frame; every other kind 12, four.
DownloadPlan CharStringPlan(const DownloadArgs&, const link::LinkState& s) {
  // The kind is process-wide state set from a version reply, so a call without a version query
  // goes by whatever kind was stored before it. Loader, builder and count must change together:
  // twenty strings fill four frames here, but five at four per frame.
  if (s.ScaleKind == "d") {
    return {records::LoadCharStringFile20, records::BuildCharStringFrame20, 5};
  }
  return {records::LoadCharStringFile12, records::BuildCharStringFrame12, 4};
}

// Returns null for kind "d" and the refusal text for any other. A scale that refuses the version
// query is stored as kind "x", so it gets the text as well.
const char* WithoutAdvertisements(const DownloadArgs&, const link::LinkState& s) {
  return s.ScaleKind == "d" ? nullptr : "此秤没有广告功能!";
}

// Needs no look at the kind, because kAdvertisements pairs this plan with WithoutAdvertisements,
// which returns null for kind "d" alone.
DownloadPlan AdvertisementPlan(const DownloadArgs&, const link::LinkState&) {
  return {records::LoadAdvertisementFile, records::BuildAdvertisementFrame, 2};
}

const char* WithoutMeasureUnits(const DownloadArgs&, const link::LinkState& s) {
  return s.ScaleKind == "d" ? nullptr : "此秤没有计量单位功能!";
}

// One layout is enough here too: WithoutMeasureUnits has a refusal text for every kind but "d".
DownloadPlan MeasureUnitPlan(const DownloadArgs&, const link::LinkState&) {
  return {records::LoadMeasureUnitFile, records::BuildMeasureUnitFrame, 50};
}

// Holds what the three tables share, so a change here reaches all of them. The text parameters are
// plain pointers, which the callers fill with string literals that live as long as the process.
// frame_tail goes in twice, for the per-frame text and for the end of the success message.
DownloadSettings TableSettings(
    uint8_t command, const char* (*unsupported)(const DownloadArgs&, const link::LinkState&),
    DownloadPlan (*plan)(const DownloadArgs&, const link::LinkState&), const char* link_open,
    const char* frame_tail, const char* failure, const char* success_head) {
  return DownloadSettings{command,
                          VersionStep::kWhenQueryVersionIsSet,
                          unsupported,
                          plan,
                          /*closing_frame=*/false,
                          /*tcp_attempts=*/3,
                          /*serial_attempts=*/1,
                          /*empty_list=*/nullptr,
                          link_open,
                          frame_tail,
                          failure,
                          success_head,
                          frame_tail};
}

// EveryScale fits here because CharStringPlan has a layout for kind "d" and one for all the rest.
const DownloadSettings kCharStrings =
    TableSettings(link::CmdCharStrings, EveryScale, CharStringPlan, "正在发送汉子串", "条汉子串",
                  "发送汉子串失败", "发送汉子串成功,共发送");
const DownloadSettings kAdvertisements =
    TableSettings(link::CmdAdvertisements, WithoutAdvertisements, AdvertisementPlan, "正在发送广告",
                  "条广告", "发送广告失败", "发送广告成功,共发送");
const DownloadSettings kMeasureUnits =
    TableSettings(link::CmdMeasureUnits, WithoutMeasureUnits, MeasureUnitPlan, "正在发送计量单位",
                  "条计量单位", "发送计量单位失败", "发送计量单位成功,共发送");

// RunExport runs the lambda before it returns, so capturing the caller's temporary args by
// reference is sound. While another export runs, the result is NVX_RESULT_BUSY and RunDownload is
// not entered; an exception from it becomes NVX_RESULT_INTERNAL_ERROR.
int32_t Download(const DownloadSettings& settings, const DownloadArgs& args) {
  return RunExport([&] { return RunDownload(settings, args); });
}

}  // namespace

}  // namespace nvx::api

extern "C" NVX_API int32_t NVX_CALL Downhzc(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                            const char* FileName, int32_t PortNo, int32_t Separator,
                                            int32_t ShowMsg, int32_t QueryVersion) {
  // The braces fill DownloadArgs by position, and several neighbours are int32_t, so a swapped
  // pair would still compile.
  return nvx::api::Download(nvx::api::kCharStrings,
                            {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downguanggao(int32_t /*Reserved*/, int32_t ScaleNo,
                                                 const char* IP, const char* FileName,
                                                 int32_t PortNo, int32_t Separator, int32_t ShowMsg,
                                                 int32_t QueryVersion) {
  return nvx::api::Download(nvx::api::kAdvertisements,
                            {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downjldw(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                             const char* FileName, int32_t PortNo,
                                             int32_t Separator, int32_t ShowMsg,
                                             int32_t QueryVersion) {
  return nvx::api::Download(nvx::api::kMeasureUnits,
                            {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}
