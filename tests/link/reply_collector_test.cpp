// What the reply collector keeps of the pieces that arrive.
#include "link/reply_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nvx::link {
namespace {

// Every case runs on a fresh collector, so nothing carries over. The literals are split after
// "\x02" because a hex escape takes in all hex digits that follow: "\x0201\x03" would not be STX,
// '0', '1', ETX.
TEST(ReplyCollector, KeepsTheFirstFrameFromItsStxToItsEtx) {
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    bool complete;
    std::string frame;
  } cases[] = {
      {"whole",
       {"\x02"
        "01\x03"},
       true,
       "\x02"
       "01\x03"},
      {"junk before, after and between",
       {"ab\x03",
        "c\x02"
        "0",
        "1\x03zz\x02"},
       true,
       "\x02"
       "01\x03"},
      {"no STX yet", {"abc", "\x03"}, false, ""},
      {"STX without ETX",
       {"x\x02"
        "0",
        "12"},
       false,
       "\x02"
       "012"},
      {"a second STX stays in the frame",
       {"\x02"
        "0\x02"
        "1\x03"},
       true,
       "\x02"
       "0\x02"
       "1\x03"},
      {"nothing after the first frame",
       {"\x02\x03",
        "\x02"
        "99\x03"},
       true,
       "\x02\x03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyCollector collector;
    // Take's result is ignored here; only the state after the last piece is compared, so where the
    // text was split must not matter.
    for (const std::string& piece : c.pieces) collector.Take(piece);
    EXPECT_EQ(collector.complete(), c.complete);
    EXPECT_EQ(collector.frame(), c.frame);
  }
}

TEST(ReplyCollector, KeepsNoMoreThanTheCharactersThatAreExamined) {
  ReplyCollector collector;
  EXPECT_FALSE(collector.Take(std::string(1 << 20, '@')));  // before any STX: all dropped
  EXPECT_TRUE(collector.frame().empty());
  EXPECT_FALSE(collector.Take("\x02"));
  // 100 pieces of 65536 characters offer 6,553,600 after the STX, yet the frame must stop at
  // kReplyBufferSize.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(collector.Take(std::string(1 << 16, '0')));
  EXPECT_EQ(collector.frame().size(), kReplyBufferSize);
  // The overlong frame still ends at its ETX, without it: its checksum test fails.
  EXPECT_TRUE(collector.Take("00\x03"));
  // The size is unchanged although three more characters came: a full collector can finish a frame
  // without storing its ETX.
  EXPECT_EQ(collector.frame().size(), kReplyBufferSize);
  EXPECT_EQ(collector.frame().find(kEtx), std::string::npos);
}

}  // namespace
}  // namespace nvx::link
