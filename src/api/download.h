// The download skeleton that every master-data download runs; each download is
// a table of settings fed to it.
#pragma once

#include <cstdint>

#include "api/export_call.h"
#include "records/record_list.h"

namespace nvx::api {

// The host's arguments of a download.
struct DownloadArgs {
  int32_t ScaleNo;
  const char* IP;
  const char* FileName;
  int32_t PortNo;
  int32_t Separator;
  int32_t ShowMsg;
  int32_t QueryVersion;
};

enum class VersionStep {
  kNever,                  // ScaleKind and ScaleVersion stay as the process left them
  kWhenQueryVersionIsSet,  // QueryVersion > 0
  kAlways,
};

// What the settings choose once the version is known.
struct DownloadPlan {
  records::Loader loader;
  records::Builder builder;
  uint8_t records_per_frame;
};

struct DownloadSettings {
  uint8_t command;
  VersionStep version_step;
  // The message for NVX_RESULT_NOT_SUPPORTED when the scale lacks the function, else null.
  const char* (*unsupported)(const DownloadArgs& args, const link::LinkState& s);
  DownloadPlan (*plan)(const DownloadArgs& args, const link::LinkState& s);
  bool closing_frame;
  int tcp_attempts;
  int serial_attempts;
  const char* empty_list;  // null: the list is never empty
  LinkText link_open;
  LinkText frame_tail;  // after "正在发送第" and the frame's first index
  const char* failure;
  const char* success_head;  // followed by the number of records sent
  const char* success_tail;
};

int32_t RunDownload(const DownloadSettings& settings, const DownloadArgs& args);

// For settings without a capability test.
inline const char* EveryScale(const DownloadArgs&, const link::LinkState&) { return nullptr; }

// True when the version step runs for these arguments.
bool AsksVersion(VersionStep step, const DownloadArgs& args);

}  // namespace nvx::api
