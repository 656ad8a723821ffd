/*
 * Checks both directions of the wire format against frames the test helper builds on its own.
 * Outgoing fields become nibble characters in a buffer and are compared as text; incoming text is
 * copied into a zeroed reply buffer and read back field by field. Each logical byte travels as two
 * characters, '0' plus the high nibble and then '0' plus the low one, between STX and ETX, with a
 * checksum byte last. Byte n therefore starts at character 1 + 2n, and the fixed positions used
 * below rest on that.
 */
#include "link/frame_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_text.h"

namespace nvx::link {
namespace {

using test::FrameOf;

// The buffer is larger than the frame, so only the first `length` characters are returned. The
// builder takes count before index, while the frame carries index before count.
std::string ShortFrame(uint8_t station, uint8_t command, uint8_t count, uint16_t index) {
  std::vector<uint8_t> buffer(10000);
  int32_t length = 0;
  BuildShortFrame(0, station, command, count, index, buffer, length);
  return std::string(buffer.begin(), buffer.begin() + length);
}

TEST(PutByte, WritesNibbleCharactersAndReadsBack) {
  const struct {
    uint8_t b;
    const char* chars;
  } cases[] = {{0x00, "00"}, {0xA5, ":5"}, {0xCF, "<?"}, {0xFF, "??"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer(4, 0);
    int32_t pos = 1;
    PutByte(pos, c.b, buffer);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(std::string(buffer.begin() + 1, buffer.begin() + 3), c.chars);

    ReplyBuffer reply{};
    // The leading space stands where STX would, so the pair lands at position 1, where PutByte
    // wrote it.
    ReplyToBuffer(std::string(" ") + c.chars, reply);
    int32_t read_pos = 1;
    uint8_t back = 0;
    GetByte(read_pos, back, reply);
    EXPECT_EQ(back, c.b);
    EXPECT_EQ(read_pos, 3);
  }
}

// The checksum is the complement of the byte sum: for the first case 1+1+2C+1+1 is hex 30, giving
// CF, written "<?". Index 300 is 01 2C, high byte first. STX is a separate literal because a hex
// escape would swallow the digits after it.
TEST(BuildShortFrame, GoldenFrames) {
  const struct {
    const char* what;
    uint8_t station, command, count;
    uint16_t index;
    std::vector<int> bytes;
  } cases[] = {
      {"version over TCP/IP", 1, 0x2C, 1, 1, {0x00, 0x00, 0x01, 0x01, 0x2C, 0x00, 0x01, 0x01}},
      {"version, serial scale 3", 3, 0x2C, 1, 1, {0x00, 0x00, 0x03, 0x03, 0x2C, 0x00, 0x01, 0x01}},
      {"clear records, serial scale 2", 2, 0x30, 1, 1, {0, 0, 2, 2, 0x30, 0, 1, 1}},
      {"clear records over TCP/IP", 1, 0x30, 1, 1, {0, 0, 1, 1, 0x30, 0, 1, 1}},
      {"upload 16 from 300", 1, 0x31, 16, 300, {0, 0, 1, 1, 0x31, 0x01, 0x2C, 0x10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortFrame(c.station, c.command, c.count, c.index), FrameOf(c.bytes)) << c.what;
  }
  // The known checksums CF, CB, C9, CB and 8F, character by character.
  EXPECT_EQ(ShortFrame(1, 0x2C, 1, 1),
            "\x02"
            "000001012<000101<?"
            "\x03");
  EXPECT_EQ(ShortFrame(3, 0x2C, 1, 1), FrameOf({0, 0, 3, 3, 0x2C, 0, 1, 1}));
  // Eight bytes fill characters 1 to 16, so the checksum is at 17 and 18.
  EXPECT_EQ(FrameOf({0, 0, 3, 3, 0x2C, 0, 1, 1}).substr(17, 2), "<;");        // CB
  EXPECT_EQ(FrameOf({0, 0, 2, 2, 0x30, 0, 1, 1}).substr(17, 2), "<9");        // C9
  EXPECT_EQ(FrameOf({0, 0, 1, 1, 0x30, 0, 1, 1}).substr(17, 2), "<;");        // CB
  EXPECT_EQ(FrameOf({0, 0, 1, 1, 0x31, 1, 0x2C, 0x10}).substr(17, 2), "8?");  // 8F
  EXPECT_EQ(ShortFrame(1, 0x2C, 1, 1).size(), 20u);
}

// What goes out: the frame's characters up to its length, and the command it carries.
TEST(FrameText, TheBuiltCharactersAndTheirCommand) {
  std::vector<uint8_t> buffer(10000, 0);
  int32_t length = 0;
  BuildShortFrame(0, 1, 0x2C, 1, 1, buffer, length);
  const std::string text = FrameText(buffer, length);
  EXPECT_EQ(text, FrameOf({0, 0, 1, 1, 0x2C, 0, 1, 1}));
  EXPECT_EQ(FrameCommand(text), 0x2C);
  EXPECT_EQ(FrameCommand(FrameOf({0, 0, 5, 5, 0x31, 1, 0x2C, 0x10})), 0x31);
  // The command is byte 4, characters 9 and 10; ten characters end at position 9, halfway through
  // it.
  EXPECT_EQ(FrameCommand(text.substr(0, 10)), 0) << "too short to carry one";
  EXPECT_EQ(FrameText(buffer, 0), "");
}

TEST(ReplyFields, IndexCountStatusAndVersionText) {
  ReplyBuffer reply{};
  // A reply has its status in byte 4, where a request has its command.
  ReplyToBuffer(FrameOf({0, 0, 1, 1, 0x05, 0x01, 0x2C, 0x0A}), reply);
  EXPECT_EQ(GetReplyStatus(reply), 5);
  EXPECT_EQ(GetReplyIndex(reply), 300);
  EXPECT_EQ(GetReplyCount(reply), 10);

  // Only what the frame carries before its checksum is text: a reply without
  // a text must not lend its checksum character to the kind.
  const struct {
    std::vector<int> text;
    const char* expected;
  } versions[] = {
      {{'d', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, "d"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {{' ', 'd', ' ', '2', '0', '1', ' ', 0}, "d 201"},
      {{}, ""},
      {{'d', ' ', '2'}, "d 2"},
      {{'a', '1', '2', '3', '4', '5', '6', '7', 'Z'}, "a1234567"},
  };
  // The text starts at byte 8, runs to at most eight characters, and loses its outer blanks and
  // trailing zeros.
  for (const auto& v : versions) {
    std::vector<int> bytes = {0, 0, 1, 1, 0, 0, 1, 1};
    bytes.insert(bytes.end(), v.text.begin(), v.text.end());
    ReplyBuffer r{};
    ReplyToBuffer(FrameOf(bytes), r);
    EXPECT_EQ(GetVersionText(r), v.expected);
  }
}

// 'A' is 0x11 above '0'; shifted by four and added to 1 it gives 0x111, kept as 0x11. The second
// read must overwrite that value with 0.
TEST(GetByte, CharactersAboveTheNibblesCarryAndPositionsPastTheEndReadZero) {
  ReplyBuffer reply{};
  ReplyToBuffer("A1", reply);
  int32_t pos = 0;
  uint8_t b = 0;
  GetByte(pos, b, reply);
  EXPECT_EQ(b, 0x11);
  pos = static_cast<int32_t>(kReplyBufferSize) - 1;
  GetByte(pos, b, reply);  // straddles the end of the buffer
  EXPECT_EQ(b, 0);
}

TEST(CheckFrameSum, AcceptsOnlyWholeFramesWithTheRightSum) {
  const std::string good = FrameOf({0, 0, 1, 1, 0x30, 0, 1, 1});
  std::string off_by_one = good;
  off_by_one[18] = static_cast<char>(off_by_one[18] + 1);
  std::string odd = good;
  odd.insert(5, "0");  // 19 characters between STX and ETX
  std::string spaced = good;
  // This replaces a '0' high nibble. By plain arithmetic a space counts as -16, times 16 is -256,
  // or 0 in a byte, so the sum alone would still match; the character itself must be rejected.
  spaced[7] = ' ';
  const struct {
    const char* what;
    std::string text;
    bool passes;
  } cases[] = {
      {"shortest frame", "\x02??\x03", true},
      {"a good frame", good, true},
      {"checksum off by one", off_by_one, false},
      {"odd number of characters", odd, false},
      {"stops before its ETX", good.substr(0, good.size() - 1), false},
      {"space in place of a nibble", spaced, false},
      {"does not begin with STX", "??\x03", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    ReplyBuffer reply{};
    const int32_t length = ReplyToBuffer(c.text, reply);
    EXPECT_EQ(CheckFrameSum(reply, length), c.passes) << c.what;
  }
}

// Positions count from one, and a partial match gives nothing: "d 20" has two characters from
// position 3, not three.
TEST(SubStr, EmptyWhenTooShort) {
  EXPECT_EQ(SubStrOrEmpty("d 201", 3, 3), "201");
  EXPECT_EQ(SubStrOrEmpty("d 20", 3, 3), "");
  EXPECT_EQ(SubStrOrEmpty("", 1, 1), "");
}

}  // namespace
}  // namespace nvx::link
