// The download skeleton that every master-data download runs; each download is
// a row of settings fed to it (api/downloads.cpp).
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

// What a download sends, once the version is known: the kind of its records
// and how many go in one frame (fewer in the last one).
struct DownloadPlan {
  const records::RecordKind* kind;
  uint8_t records_per_frame;
};

// The settings of one download, in the order the download's settings table
// gives them.
struct DownloadSettings {
  uint8_t command;
  VersionStep version_step;
  // The capability test, and the message of its NVX_RESULT_NOT_SUPPORTED.
  bool (*capable)(const DownloadArgs& args, const link::LinkState& s);
  const char* unsupported;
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

// One exported download, from the control word to the release.
int32_t Download(const DownloadSettings& settings, const DownloadArgs& args);

}  // namespace nvx::api
