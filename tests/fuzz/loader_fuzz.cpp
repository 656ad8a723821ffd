// A host file of any bytes through every record kind's loader, then every frame
// of the list it gives, as the downloads build them. The first input byte is
// the field separator, the rest the file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame_text.h"
#include "link/frame_codec.h"
#include "link/link_state.h"
#include "record_files.h"
#include "records/ext_info1.h"
#include "records/numbered.h"
#include "records/plu.h"
#include "records/record_list.h"
#include "records/tables.h"

namespace {

using namespace nvx;

struct Download {
  const records::RecordKind* kind;
  uint8_t command;
  uint8_t records_per_frame;  // as the download asks for them
};

void Require(bool condition) {
  if (!condition) std::abort();
}

// Builds every data frame and the closing frame, and checks each against the
// records of the list.
void BuildAll(const records::RecordList& list, const Download& d) {
  std::size_t sent = 0;
  for (const test::CutFrame& frame : test::CutFrames(list, d.command, d.records_per_frame)) {
    const std::size_t first = frame.index;
    const std::size_t n = std::min<std::size_t>(d.records_per_frame, list.size() - sent);
    Require(first == sent + 1 && static_cast<std::size_t>(frame.count) == n);
    const test::Bytes payload(list.At(first - 1), list.At(first - 1) + n * list.record_size());
    Require(frame.text == test::FrameAsGiven(test::Command(1, d.command, frame.index,
                                                           static_cast<uint8_t>(n), payload)));
    sent += n;
  }
  Require(sent == list.size());
  const auto total = static_cast<uint16_t>(list.size());
  Require(test::ClosingFrameText(d.command, total) ==
          test::FrameAsGiven(test::Command(1, d.command, total, 0)));
}

// A file of this process, gone again when it ends.
struct InputPath {
  InputPath() {
    const char* dir = std::getenv("TMPDIR");
    name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/nvx-loader-fuzz-" +
           std::to_string(::getpid()) + ".txt";
  }
  ~InputPath() { std::remove(name.c_str()); }
  std::string name;
};

const std::string& InputFile() {
  static const InputPath path;
  return path.name;
}

// Lines that hold more than blanks and control bytes, up to the first 0x1A.
std::size_t FilledLines(const std::string& text) {
  std::size_t lines = 0;
  bool filled = false;
  for (char c : text) {
    if (c == '\x1A') break;
    if (c == '\n') {
      lines += filled ? 1 : 0;
      filled = false;
    } else if (static_cast<uint8_t>(c) > 0x20) {
      filled = true;
    }
  }
  return lines + (filled ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const Download kDownloads[] = {
      {&records::kPluRecordA, link::CmdAllPlu, 1},
      {&records::kPluRecordB, link::CmdAllPlu, 1},
      {&records::PluRecordC(records::kPluLongVersion - 1), link::CmdAllPlu, 1},
      {&records::PluRecordC(records::kPluLongVersion), link::CmdAddPlu, 1},
      {&records::kGroupRecord, link::CmdCommodityGroups, 4},
      {&records::kGroupRecord, link::CmdDepartments, 4},
      {&records::kOperatorRecord, link::CmdOperators, 4},
      {&records::kLongTextRecord, link::CmdDescriptions, 1},
      {&records::kLongTextRecord, link::CmdIngredients, 4},
      {&records::kLongTextRecord, link::CmdExtInfo2, 4},
      {&records::kShortTextRecord, link::CmdDescriptions, 1},
      {&records::kExtInfo1Record, link::CmdExtInfo1, 1},
      {&records::kCharStringRecord20, link::CmdCharStrings, 5},
      {&records::kCharStringRecord12, link::CmdCharStrings, 4},
      {&records::kAdvertisementRecord, link::CmdAdvertisements, 2},
      {&records::kMeasureUnitRecord, link::CmdMeasureUnits, 50},
      {&records::kShortcutKeyEntry176, link::CmdShortcutKeys, 11},
      {&records::kShortcutKeyEntry196, link::CmdShortcutKeys, 11},
  };
  const uint8_t separator = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const Download& d : kDownloads) {
    records::RecordList list;
    records::LoadRecordText(list, text, *d.kind, separator);
    if (!list.empty()) Require(list.record_size() == d.kind->record_size);
    if (d.kind->limit != 0) Require(list.size() <= d.kind->limit);
    if (d.kind->table_size != 0) {
      Require(list.size() == d.kind->table_size);
    } else {
      Require(list.size() <= FilledLines(text));  // one record per line at most
    }
    BuildAll(list, d);
  }

  // One kind a run reads the same bytes from a file, whole and in small
  // pieces, and from memory in small pieces: all must read the same.
  const Download& d = kDownloads[size % std::size(kDownloads)];
  const std::size_t chunk = 1 + data[size / 2] % 32;
  std::ofstream(InputFile(), std::ios::binary | std::ios::trunc) << text;
  records::RecordList from_text;
  records::LoadRecordText(from_text, text, *d.kind, separator);
  records::RecordList others[3];
  records::LoadRecords(others[0], InputFile(), *d.kind, separator);
  records::LoadRecords(others[1], InputFile(), *d.kind, separator, chunk);
  records::LoadRecordText(others[2], text, *d.kind, separator, chunk);
  for (const records::RecordList& other : others) {
    Require(other.size() == from_text.size());
    if (from_text.empty()) continue;
    const std::size_t bytes = from_text.size() * from_text.record_size();
    Require(other.record_size() == from_text.record_size());
    Require(std::equal(from_text.At(0), from_text.At(0) + bytes, other.At(0)));
  }
  return 0;
}
