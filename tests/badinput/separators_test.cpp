// Separators that are no comma: control bytes, blanks, bytes above 0x7F,
// values beyond a byte. The low byte of Separator splits every line at each
// of its occurrences and nowhere else, so a file split by it sends what the
// same file split by commas sends; bytes that end lines or files never split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports.h"

namespace nvx::badinput {
namespace {

using test::SimProcess;

// `text` with every comma replaced by `by`.
std::string Replace(const std::string& text, const std::string& by) {
  std::string out;
  for (char c : text) {
    if (c == ',') {
      out += by;
    } else {
      out += c;
    }
  }
  return out;
}

class SeparatorTest : public BadInputTest {
 protected:
  // The frames one download sent for `bytes` split by `separator`, and its result.
  std::vector<std::string> Frames(const SimProcess& sim, const Export& e, const std::string& bytes,
                                  int32_t separator, int32_t* result) {
    const std::string file = WriteFile(bytes);
    Args args;
    args.ip = sim.address().c_str();
    args.file = file.c_str();
    args.separator = separator;
    const std::size_t mark = sim.LogLines().size();
    *result = Run(e, args);
    return LogFrom(sim, mark);
  }
};

TEST_F(SeparatorTest, SeparatorBytesSplitLikeTheComma) {
  SimProcess sim = SimProcess::Tcp("127.13.3.1", FullScale());
  const std::string nul(1, '\0');
  const struct {
    const char* what;
    int32_t separator;
    std::string written;  // what stands in the file in place of each comma
  } cases[] = {
      {"0", 0, nul},
      {"0x100, whose low byte is 0", 0x100, nul},
      {"space", ' ', " "},
      {"two spaces: the empty field between them vanishes", ' ', "  "},
      {"tab", '\t', "\t"},
      {"tab, blank, tab", '\t', "\t \t"},
      {"0xFF", 0xFF, "\xFF"},
      {"-1, whose low byte is 0xFF", -1, "\xFF"},
      {"0x12C, whose low byte is the comma", 0x12C, ","},
  };
  for (const Export& e : Downloads()) {
    if (std::string(e.name) == "Downhzc") continue;  // takes whole lines: below
    const std::string lines = LineWith(e, "AB") + "\r\n" + LineWith(e, "CD") + "\r\n";
    int32_t expected = 0;
    const std::vector<std::string> by_comma = Frames(sim, e, lines, ',', &expected);
    ASSERT_EQ(expected, e.table_size != 0 ? e.table_size : 2) << e.name;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ", " + c.what);
      int32_t result = 0;
      EXPECT_EQ(Frames(sim, e, Replace(lines, c.written), c.separator, &result), by_comma);
      EXPECT_EQ(result, expected);
    }
  }
}

// LF ends a line and 0x1A the file before any split can see them, and a CR
// that no LF follows is dropped from its line: as separators they split nothing.
TEST_F(SeparatorTest, BytesThatEndLinesOrFilesSplitNothing) {
  SimProcess sim = SimProcess::Tcp("127.13.3.2", FullScale());
  for (const Export& e : Downloads()) {
    if (std::string(e.name) == "Downhzc") continue;
    const std::string line = LineWith(e, "AB");
    const struct {
      const char* what;
      std::string bytes;
      int32_t separator;
      std::string same_bytes;  // split by same_separator, sends the same
      int32_t same_separator;
    } cases[] = {
        {"LF: every line is one field", line + "\n", '\n', line + "\n", '|'},
        {"CR: dropped from the line", Replace(line, "\r") + "\r\n", '\r', Replace(line, "") + "\n",
         ','},
        {"0x1A: the file ends at the first", Replace(line, "\x1A") + "\r\n", 0x1A,
         line.substr(0, line.find(',')), ','},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ", " + c.what);
      int32_t expected = 0;
      const std::vector<std::string> same =
          Frames(sim, e, c.same_bytes, c.same_separator, &expected);
      int32_t result = 0;
      EXPECT_EQ(Frames(sim, e, c.bytes, c.separator, &result), same);
      EXPECT_EQ(result, expected);
    }
  }
}

// The character strings take each whole line as its text: no separator, of
// any value, changes what goes to the scale.
TEST_F(SeparatorTest, CharacterStringsTakeWholeLinesWhateverTheSeparator) {
  SimProcess sim = SimProcess::Tcp("127.13.3.3", FullScale());
  const Export& hzc = ExportNamed("Downhzc");
  const std::string lines = std::string("A,B C\tD\xFF\xB0\xA1|E\r\n") + "  x\r  y \r\n" +
                            std::string("F") + '\0' + "G,H\r\n" + "\xFF\xFF,\xFF\r\n";
  int32_t expected = 0;
  const std::vector<std::string> by_comma = Frames(sim, hzc, lines, ',', &expected);
  ASSERT_EQ(expected, 10);
  for (const int32_t separator :
       std::vector<int32_t>{0, ' ', '\t', '\n', '\r', 0x1A, 0xFF, -1, 0x12C}) {
    SCOPED_TRACE(separator);
    int32_t result = 0;
    EXPECT_EQ(Frames(sim, hzc, lines, separator, &result), by_comma);
    EXPECT_EQ(result, 10);
  }
}

}  // namespace
}  // namespace nvx::badinput
