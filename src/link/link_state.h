// The one process-wide state: what a version query learned, which steers later
// calls, and the running call's link. Everything else a call needs is passed
// to the function that needs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace nvx::link {

constexpr std::size_t kFrameBufferSize = 10000;

enum Command : uint8_t {
  CmdAllPlu = 0x11,
  CmdDepartments = 0x12,
  CmdCommodityGroups = 0x13,
  CmdShortcutKeys = 0x15,
  CmdDescriptions = 0x16,
  CmdOperators = 0x17,
  CmdCharStrings = 0x18,
  CmdDateTime = 0x1A,
  CmdAddPlu = 0x1B,
  CmdClearPassword = 0x1C,
  CmdAdvertisements = 0x1E,
  CmdMeasureUnits = 0x1F,
  CmdVersion = 0x2C,
  CmdClearRecords = 0x30,
  CmdUpload = 0x31,
  CmdIngredients = 0x32,
  CmdExtInfo1 = 0x33,
  CmdExtInfo2 = 0x34,
};

enum ReplyStatus : uint8_t {
  ReplyOk = 0,
  ReplyChecksumError = 1,
  ReplyLengthError = 2,
  ReplyRefused = 3,
  ReplyRecordChecksumError = 4,
  ReplyFormatError = 5,
};

struct LinkState {
  // What the last version query learned; later calls that do not ask the
  // scale go by it, whichever scale they address.
  std::string ScaleKind = "x";
  int32_t ScaleVersion = 0;

  // The running call: its show flag, its link and the buffer its frames are
  // built in. Every exported function sets them anew.
  int32_t ShowMsgFlag = 0;
  uint8_t LinkIsTcp = 0;
  std::unique_ptr<platform::Transport> ClientSocket;
  std::unique_ptr<platform::Transport> SerialPort;
  std::vector<uint8_t> FrameBuffer;

  // The link that LinkIsTcp names, or null when it is not open.
  platform::Transport* ActiveLink() const;
  // Gives FrameBuffer `size` fresh zero bytes.
  void FreshFrameBuffer(std::size_t size = kFrameBufferSize);
  // Closes and drops whichever link is open.
  void ReleaseLinks();
};

LinkState& Link();

// Shows a message box when the call's ShowMsg is 1.
void ShowMessageIfAsked(const std::string& text);

}  // namespace nvx::link
