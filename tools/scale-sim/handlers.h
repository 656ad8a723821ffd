// What the scale does with each well-formed command frame. One handler per
// command with a behaviour of its own (kHandlers in handlers.cpp); every other
// command goes to HandleData. To add a command, write its handler in a file of
// its own and put it in the table.
#pragma once

#include <cstdint>

#include "codes.h"
#include "options.h"
#include "store.h"
#include "upload.h"
#include "wire.h"

namespace sim {

// A command frame without its checksum.
struct Command {
  uint8_t header[2] = {0, 0};
  uint8_t station[2] = {0, 0};
  uint8_t code = 0;
  uint16_t index = 0;
  uint8_t count = 0;
  Bytes payload;
};

struct Reply {
  bool silent = false;  // no answer at all
  uint8_t status = ReplyOk;
  uint16_t index = 0;
  uint8_t count = 0;
  Bytes payload;
};

// Everything a handler may read or change.
struct ScaleState {
  const Options& options;
  Store& store;
  UploadStore& uploads;
};

using Handler = Reply (*)(const Command&, ScaleState&);

// The handler of a command; HandleData when it has none of its own.
Handler FindHandler(uint8_t code);

// Status, the frame's index and count, no payload.
Reply Echo(const Command& command, uint8_t status);

// Data frames are split into `count` records of equal size and stored by index;
// count 0 without bytes is a closing frame; count 0 with bytes is kept whole.
Reply HandleData(const Command& command, ScaleState& state);

Reply HandleVersion(const Command& command, ScaleState& state);        // version.cpp
Reply HandleClearRecords(const Command& command, ScaleState& state);   // upload.cpp
Reply HandleUpload(const Command& command, ScaleState& state);         // upload.cpp
Reply HandleTable(const Command& command, ScaleState& state);          // tables.cpp
Reply HandleNumbered(const Command& command, ScaleState& state);       // numbered.cpp
Reply HandlePlu(const Command& command, ScaleState& state);            // plu.cpp
Reply HandleDateTime(const Command& command, ScaleState& state);       // clock.cpp
Reply HandleClearPassword(const Command& command, ScaleState& state);  // clock.cpp

}  // namespace sim
