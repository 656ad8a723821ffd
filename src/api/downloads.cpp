// The thirteen master-data downloads: each is one row of settings for the
// download skeleton (api/download.cpp), and one export that hands it the
// host's arguments.
#include "api/download.h"
#include "norvatelix.h"
#include "records/ext_info1.h"
#include "records/numbered.h"
#include "records/plu.h"
#include "records/tables.h"

namespace nvx::api {

namespace {

// --- capability tests ------------------------------------------------------

bool AnyScale(const DownloadArgs&, const link::LinkState&) { return true; }

// Compares the kind exactly, in lower case. For rows that ask only when QueryVersion is above 0, a
// call without a query is judged by the kind last learned, and refused while that is still the
// initial "x".
bool KindD(const DownloadArgs&, const link::LinkState& s) { return s.ScaleKind == "d"; }

// Version 200 itself is refused; 201 is the first to pass. Both rows that use this test ask on
// every call, so the version belongs to the scale being addressed. The kind is not looked at here.
bool AboveVersion200(const DownloadArgs&, const link::LinkState& s) { return s.ScaleVersion > 200; }

// Without a query the kind is what the last query of the process left ("x" before any).
bool NeitherKindXNorA(const DownloadArgs&, const link::LinkState& s) {
  // Since the kind starts as "x", a call with QueryVersion 0 is refused until some call of the
  // process has learned another kind.
  return s.ScaleKind != "x" && s.ScaleKind != "a";
}

// The host's QueryVersion alone says whether the scale has the function.
bool QueryVersionNotZero(const DownloadArgs& args, const link::LinkState&) {
  // A negative value passes too: -1 is accepted and only 0 refused. The link state is left unread
  // because the row using this test never asks the scale.
  return args.QueryVersion != 0;
}

// --- plans ---------------------------------------------------------------

// A plan that does not depend on the scale.
template <const records::RecordKind& kKind, uint8_t kRecordsPerFrame>
DownloadPlan Always(const DownloadArgs&, const link::LinkState&) {
  // kKind is a reference template argument, so it must name an object with static storage; its
  // address therefore stays valid while the download uses the plan. Each pair of arguments makes a
  // function of its own, which fits the plain function pointer in the settings.
  return {&kKind, kRecordsPerFrame};
}

// The format follows from whether the call asked the scale, and what it said;
// a kind "d" scale's version decides the size of its records.
DownloadPlan PluPlan(const DownloadArgs& args, const link::LinkState& s) {
  // This test must come first and must stay the exact opposite of the version step's QueryVersion
  // > 0. Without a query the link state may hold a kind from an earlier call: after a query that
  // found "d", a call with QueryVersion 0 still sends format A.
  if (args.QueryVersion <= 0) return {&records::kPluRecordA, 1};
  // The plan keeps only the address of what PluRecordC returns, so that object has to outlive the
  // whole download. The version passed in is the one this call has just asked for.
  if (s.ScaleKind == "d") return {&records::PluRecordC(s.ScaleVersion), 1};
  // Any kind but "d" lands here once the scale has answered. All three formats go out one record
  // per frame, so each PLU has its own attempts.
  return {&records::kPluRecordB, 1};
}

// 176 keys for kind "x", 196 for any other.
DownloadPlan ShortcutKeyPlan(const DownloadArgs&, const link::LinkState& s) {
  // 176 keys at eleven per frame fill exactly 16 frames.
  if (s.ScaleKind == "x") return {&records::kShortcutKeyEntry176, 11};
  // 196 keys need 18 frames: 17 full ones carry 187, and the last starts at index 188 with the
  // remaining 9.
  return {&records::kShortcutKeyEntry196, 11};
}

// Kind "d" takes 20-character strings, five per frame; every other kind 12, four.
DownloadPlan CharStringPlan(const DownloadArgs&, const link::LinkState& s) {
  // The ten strings fit two full frames, starting at indexes 1 and 6.
  if (s.ScaleKind == "d") return {&records::kCharStringRecord20, 5};
  // Four per frame splits the ten strings into 4, 4 and 2, with frames starting at 1, 5 and 9. The
  // last one is short, which the download loop allows for by advancing by the records really sent.
  return {&records::kCharStringRecord12, 4};
}

// Long description texts to kind "d", short ones to any other.
DownloadPlan DescriptionPlan(const DownloadArgs&, const link::LinkState& s) {
  // kLongTextRecord also serves the ingredients and extended information 2, so a change to it for
  // the descriptions changes those downloads as well.
  if (s.ScaleKind == "d") return {&records::kLongTextRecord, 1};
  // The initial "x" ends up here too: with QueryVersion 0 and nothing learned yet, the short texts
  // are sent.
  return {&records::kShortTextRecord, 1};
}

// --- the settings ----------------------------------------------------------

// DownAllPLU and DownAddPLU differ only in the command; what the scale does
// with each is its own.
const DownloadSettings kAllPlu{
    .command = link::CmdAllPlu,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = AnyScale,
    .unsupported = nullptr,
    .plan = PluPlan,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "PLU文本中没有商品",
    .link_open = "正在发送PLU",
    .frame_tail = "条PLU",
    .failure = "发送PLU失败",
    .success_head = "发送PLU成功,共发送",
    .success_tail = "条PLU",
};

// Copies the finished kAllPlu row when the module is initialised. kAllPlu must stay defined above
// in this same source file, since initialisation follows the order of definition there; a later
// edit to its texts or attempts then reaches both downloads.
const DownloadSettings kAddPlu = [] {
  DownloadSettings settings = kAllPlu;
  settings.command = link::CmdAddPlu;
  return settings;
}();

// The fixed-size tables below always hold their whole size, zero records after
// the host's lines: they are never empty, and no closing frame follows them.
const DownloadSettings kShortcutKeys{
    .command = link::CmdShortcutKeys,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = AnyScale,
    .unsupported = nullptr,
    .plan = ShortcutKeyPlan,
    .closing_frame = false,
    .tcp_attempts = 3,
    .serial_attempts = 3,
    .empty_list = nullptr,
    .link_open = {"正在下发快捷键", "正在发送快捷键"},
    .frame_tail = "条快捷键",
    .failure = "发送快捷键失败",
    .success_head = "发送快捷键成功,共发送",
    .success_tail = "个快捷键",
};

// AnyScale never refuses, so the null refusal text is never shown. A serial line gets one try per
// frame here, where the shortcut keys get three.
const DownloadSettings kCharStrings{
    .command = link::CmdCharStrings,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = AnyScale,
    .unsupported = nullptr,
    .plan = CharStringPlan,
    .closing_frame = false,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = nullptr,
    .link_open = "正在发送汉子串",
    .frame_tail = "条汉子串",
    .failure = "发送汉子串失败",
    .success_head = "发送汉子串成功,共发送",
    .success_tail = "条汉子串",
};

// Eight advertisements at two per frame make four frames, starting at indexes 1, 3, 5 and 7. The
// kind is tested before the file is read, so another kind gets its refusal without the lines being
// parsed.
const DownloadSettings kAdvertisements{
    .command = link::CmdAdvertisements,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = KindD,
    .unsupported = "此秤没有广告功能!",
    .plan = Always<records::kAdvertisementRecord, 2>,
    .closing_frame = false,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = nullptr,
    .link_open = "正在发送广告",
    .frame_tail = "条广告",
    .failure = "发送广告失败",
    .success_head = "发送广告成功,共发送",
    .success_tail = "条广告",
};

// The whole table of 50 units travels in a single frame: the loop runs once, the index goes from 1
// to 51, and 50 is returned. Were the table to grow past 50, a second frame would follow without
// any change here.
const DownloadSettings kMeasureUnits{
    .command = link::CmdMeasureUnits,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = KindD,
    .unsupported = "此秤没有计量单位功能!",
    .plan = Always<records::kMeasureUnitRecord, 50>,
    .closing_frame = false,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = nullptr,
    .link_open = "正在发送计量单位",
    .frame_tail = "条计量单位",
    .failure = "发送计量单位失败",
    .success_head = "发送计量单位成功,共发送",
    .success_tail = "条计量单位",
};

// Extended information 1 and 2: the scale is asked on every call.
const DownloadSettings kExtInfo1{
    .command = link::CmdExtInfo1,
    .version_step = VersionStep::kAlways,
    .capable = AboveVersion200,
    .unsupported = "此秤没有此功能!",
    .plan = Always<records::kExtInfo1Record, 1>,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "文本中没有扩展信息1",
    .link_open = "正在发送扩展信息1",
    .frame_tail = "条扩展信息1",
    .failure = "发送扩展信息1失败",
    .success_head = "发送扩展信息1成功,共发送",
    .success_tail = "条扩展信息1",
};

// Unlike extended information 1, four records share a frame, in the long text format of the
// ingredients. Nine records go out as 4, 4 and 1, followed by a closing frame that carries 9.
const DownloadSettings kExtInfo2{
    .command = link::CmdExtInfo2,
    .version_step = VersionStep::kAlways,
    .capable = AboveVersion200,
    .unsupported = "此秤没有此功能!",
    .plan = Always<records::kLongTextRecord, 4>,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "文本中没有扩展信息2",
    .link_open = "正在发送扩展信息2",
    .frame_tail = "条扩展信息2",
    .failure = "发送扩展信息2失败",
    .success_head = "发送扩展信息2成功,共发送",
    .success_tail = "条扩展信息2",
};

// The commodity groups: the scale is never asked.
const DownloadSettings kCommodityGroups{
    .command = link::CmdCommodityGroups,
    .version_step = VersionStep::kNever,
    .capable = QueryVersionNotZero,
    .unsupported = "此秤没有商品组功能!",
    .plan = Always<records::kGroupRecord, 4>,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "文本中没有商品组记录",
    .link_open = "正在发送商品组",
    .frame_tail = "条商品组",
    .failure = "发送商品组失败",
    .success_head = "发送商品组成功,共发送",
    .success_tail = "条商品组",
};

// The operators: the scale is asked on every call, whatever QueryVersion holds.
const DownloadSettings kOperators{
    .command = link::CmdOperators,
    .version_step = VersionStep::kAlways,
    .capable = KindD,
    .unsupported = "此秤没有操作员功能!",
    .plan = Always<records::kOperatorRecord, 4>,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "文件中没有操作员记录",
    .link_open = {"正在发送操作员", "正在下发操作员"},
    .frame_tail = "条操作员",
    .failure = "发送操作员失败",
    .success_head = "发送操作员成功,共发送",
    .success_tail = "条操作员",
};

// The departments take the commodity groups' records.
const DownloadSettings kDepartments{
    .command = link::CmdDepartments,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = NeitherKindXNorA,
    .unsupported = "此秤没有部门功能!",
    .plan = Always<records::kGroupRecord, 4>,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "文本中没有部门信息",
    .link_open = "正在发送部门",
    .frame_tail = "条部门",
    .failure = "发送部门失败",
    .success_head = "发送部门成功,共发送",
    .success_tail = "条部门",
};

// The description texts: QueryVersion only says whether the kind is asked first.
const DownloadSettings kDescriptions{
    .command = link::CmdDescriptions,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = AnyScale,
    .unsupported = nullptr,
    .plan = DescriptionPlan,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "文本中没有说明信息",
    .link_open = "正在发送说明信息",
    .frame_tail = "条说明信息",
    .failure = "发送说明信息失败",
    .success_head = "发送说明信息成功,共发送",
    .success_tail = "条说明信息",
};

// The ingredients take the long description texts' records.
const DownloadSettings kIngredients{
    .command = link::CmdIngredients,
    .version_step = VersionStep::kWhenQueryVersionIsSet,
    .capable = KindD,
    .unsupported = "此秤没有成份功能!",
    .plan = Always<records::kLongTextRecord, 4>,
    .closing_frame = true,
    .tcp_attempts = 3,
    .serial_attempts = 1,
    .empty_list = "文本中没有成份信息",
    .link_open = "正在发送成份信息",
    .frame_tail = "条成份信息",
    .failure = "发送成份信息失败",
    .success_head = "发送成份信息成功,共发送",
    .success_tail = "条成份信息",
};

}  // namespace

}  // namespace nvx::api

// The exports: the arguments of each as the host passes them, in order.
namespace api = nvx::api;

// The parameter list is a binary contract with the host: under __stdcall on 32-bit Windows the
// callee removes the arguments from the stack, so adding or dropping one, even the unread
// Reserved, would break existing callers.
extern "C" NVX_API int32_t NVX_CALL DownAllPLU(int32_t /*Reserved*/, int32_t ScaleNo,
                                               const char* IP, const char* FileName, int32_t PortNo,
                                               int32_t Separator, int32_t ShowMsg,
                                               int32_t QueryVersion) {
  // The braces fill DownloadArgs by position. PortNo, Separator, ShowMsg and QueryVersion are all
  // int32_t, so a swapped pair would compile and only show up at run time.
  return api::Download(api::kAllPlu,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL DownAddPLU(int32_t /*Reserved*/, int32_t ScaleNo,
                                               const char* IP, const char* FileName, int32_t PortNo,
                                               int32_t Separator, int32_t ShowMsg,
                                               int32_t QueryVersion) {
  // Takes the same file, formats and checks as DownAllPLU; the row alone changes the command byte
  // in the frames.
  return api::Download(api::kAddPlu,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL DownShort(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                              const char* FileName, int32_t PortNo,
                                              int32_t Separator, int32_t ShowMsg,
                                              int32_t QueryVersion) {
  // A file with three lines still returns 176 or 196, because the empty entries count as sent.
  // With QueryVersion 0 and no kind learned yet, 176 keys go out.
  return api::Download(api::kShortcutKeys,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downhzc(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                            const char* FileName, int32_t PortNo, int32_t Separator,
                                            int32_t ShowMsg, int32_t QueryVersion) {
  // Separator is passed on only because the download arguments have a place for it; each line is
  // taken whole as one text.
  return api::Download(api::kCharStrings,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downguanggao(int32_t /*Reserved*/, int32_t ScaleNo,
                                                 const char* IP, const char* FileName,
                                                 int32_t PortNo, int32_t Separator, int32_t ShowMsg,
                                                 int32_t QueryVersion) {
  // On success the result is 8 however few lines the file has, so it does not tell the host how
  // many of its own lines were used.
  return api::Download(api::kAdvertisements,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downjldw(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                             const char* FileName, int32_t PortNo,
                                             int32_t Separator, int32_t ShowMsg,
                                             int32_t QueryVersion) {
  // With QueryVersion 0 this works only after an earlier call has learned kind "d"; otherwise the
  // result is -6.
  return api::Download(api::kMeasureUnits,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downkzxx1(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                              const char* FileName, int32_t PortNo,
                                              int32_t Separator, int32_t ShowMsg) {
  // The signature has no QueryVersion, so 0 takes its place. That does not suppress the query: the
  // row's kAlways step asks without looking at the value, and neither its test nor its plan reads
  // it.
  return api::Download(api::kExtInfo1, {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, 0});
}

extern "C" NVX_API int32_t NVX_CALL Downkzxx2(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                              const char* FileName, int32_t PortNo,
                                              int32_t Separator, int32_t ShowMsg) {
  // As above, the 0 is only a filler. A scale at version 200 or below has been asked by the time
  // it is refused, so a link failure is reported ahead of -6.
  return api::Download(api::kExtInfo2, {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, 0});
}

extern "C" NVX_API int32_t NVX_CALL DownSPZ(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                            const char* FileName, int32_t PortNo, int32_t Separator,
                                            int32_t ShowMsg, int32_t QueryVersion) {
  // QueryVersion acts as a plain yes or no from the host. The file and the link are checked first,
  // so a missing file returns -5 even when QueryVersion is 0.
  return api::Download(api::kCommodityGroups,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL DownOperator(int32_t /*Reserved*/, int32_t ScaleNo,
                                                 const char* IP, const char* FileName,
                                                 int32_t PortNo, int32_t Separator, int32_t ShowMsg,
                                                 int32_t /*QueryVersion*/) {
  // The host's QueryVersion is left unnamed and replaced by 0, so no value of it can change the
  // outcome; the kind tested is always the one the scale has just reported.
  return api::Download(api::kOperators, {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, 0});
}

extern "C" NVX_API int32_t NVX_CALL Downbm(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                           const char* FileName, int32_t PortNo, int32_t Separator,
                                           int32_t ShowMsg, int32_t QueryVersion) {
  // QueryVersion has two effects: above 0 it refreshes the kind before the test, while at 0 or
  // below the test uses the kind from an earlier call.
  return api::Download(api::kDepartments,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downsmxx(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                             const char* FileName, int32_t PortNo,
                                             int32_t Separator, int32_t ShowMsg,
                                             int32_t QueryVersion) {
  // No kind is refused, so a stale kind shows only in the text length: after a query that found
  // "d", a call with QueryVersion 0 sends the long texts to whatever scale it addresses.
  return api::Download(api::kDescriptions,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}

extern "C" NVX_API int32_t NVX_CALL Downcf(int32_t /*Reserved*/, int32_t ScaleNo, const char* IP,
                                           const char* FileName, int32_t PortNo, int32_t Separator,
                                           int32_t ShowMsg, int32_t QueryVersion) {
  // Shares its record format and frame size with extended information 2, but is admitted by kind
  // instead of version, and asks the scale only when QueryVersion is above 0.
  return api::Download(api::kIngredients,
                       {ScaleNo, IP, FileName, PortNo, Separator, ShowMsg, QueryVersion});
}
