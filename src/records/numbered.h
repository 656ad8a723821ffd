// The numbered kinds whose records are a number and fixed-size texts: commodity
// groups and departments, operators, and the numbered texts (description
// texts, extended information 2, ingredients). A file gives one record per
// accepted line, up to the kind's limit; extended information 1 is in ext_info1.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/record_list.h"

namespace nvx::records {

// Commodity groups and departments share one record: a 16-bit number and a
// text of 12 characters. Only the command that sends them differs.
constexpr std::size_t kGroupRecordSize = 26;
constexpr int32_t kGroupTextSlots = 12;
constexpr std::size_t kGroupLimit = 100;
extern const RecordKind kGroupRecord;

// Operators: a 16-bit number, a text of 4 characters, a 32-bit and an 8-bit
// number. The two numbers at the end take 0 when they do not convert.
constexpr std::size_t kOperatorRecordSize = 15;
constexpr int32_t kOperatorTextSlots = 4;
constexpr std::size_t kOperatorLimit = 200;
extern const RecordKind kOperatorRecord;

// A number and one text. Description texts, extended information 2 and
// ingredients share the long form (16-bit number, 60 characters); description
// texts for scales other than kind "d" take the short form (8-bit number, 48
// characters).
constexpr std::size_t kLongTextRecordSize = 122;
constexpr int32_t kLongTextSlots = 60;
constexpr std::size_t kLongTextLimit = 3000;
extern const RecordKind kLongTextRecord;

constexpr std::size_t kShortTextRecordSize = 97;
constexpr int32_t kShortTextSlots = 48;
constexpr std::size_t kShortTextLimit = 255;
extern const RecordKind kShortTextRecord;

}  // namespace nvx::records
