// The command codes a host sends and the statuses a scale answers with, named
// once for the simulator and for the tests that talk to it. Written out here
// rather than taken from the library, so that the simulator judges the
// library's frames on its own.
#pragma once

#include <cstdint>

namespace sim {

enum CommandCode : uint8_t {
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

}  // namespace sim
