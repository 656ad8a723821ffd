// Host files that are no proper master data: empty in disguise, one huge line,
// random bytes, the most lines one download can index. Every download gives
// the result its rules give for them, and what the scale holds agrees with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "exports.h"

namespace nvx::badinput {
namespace {

using test::SimProcess;

constexpr std::size_t kMiB = 1 << 20;

bool IsVersionFrame(const std::string& frame) { return frame.substr(12, 2) == "2C"; }

// `pattern` repeated to `size` bytes.
std::string Repeat(const std::string& pattern, std::size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() < size) text += pattern;
  text.resize(size);
  return text;
}

// A file without a usable line: variable kinds end with -5 and their
// empty-list message before any link of the transfer opens; the fixed tables
// send their whole table of zero records.
TEST_F(BadInputTest, FilesWithoutAUsableLine) {
  SimProcess sim = SimProcess::Tcp("127.13.2.1", FullScale());
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"NUL bytes only", std::string(4096, '\0')},
      {"NUL bytes in lines", Repeat(std::string(100, '\0') + "\r\n", 4096)},
      {"0x1A only", std::string(64, '\x1A')},
      {"0x1A before the lines",
       "\x1A"
       "1,AB\r\n2,CD\r\n"},
      {"empty", ""},
  };
  for (const Export& e : Downloads()) {
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(e.name) + ", " + f.what);
      const std::string file = WriteFile(f.bytes);
      const std::size_t mark = sim.LogLines().size();
      Args args;
      args.ip = "127.13.2.1";
      args.file = file.c_str();
      const int32_t result = Run(e, args);
      const std::vector<std::string> frames = LogFrom(sim, mark);
      if (e.table_size == 0) {
        EXPECT_EQ(result, NVX_RESULT_NO_INPUT);
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{e.empty_list});
        for (const std::string& frame : frames) EXPECT_TRUE(IsVersionFrame(frame)) << frame;
        continue;
      }
      EXPECT_EQ(result, e.table_size);
      const test::SimStore::Command stored = sim.Store().Of(e.command);
      ASSERT_EQ(stored.records.size(), static_cast<std::size_t>(e.table_size));
      for (const auto& [index, record] : stored.records) {
        EXPECT_EQ(record, test::Bytes(record.size(), 0)) << "record " << index;
      }
    }
  }
}

// One line of a mebibyte, without a line break: its text is cut to its
// field's width, so the download sends exactly what a line with a text of a
// few hundred bytes gives. The pattern mixes one-byte and two-byte characters.
TEST_F(BadInputTest, OneLineOfAMebibyteIsCutToItsFields) {
  SimProcess sim = SimProcess::Tcp("127.13.2.2", FullScale());
  const std::string pattern = "Ab\xB0\xA1";  // A, b, 啊
  for (const Export& e : Downloads()) {
    SCOPED_TRACE(e.name);
    const std::string huge = WriteFile(LineWith(e, Repeat(pattern, kMiB)), "huge.txt");
    const std::string cut = WriteFile(LineWith(e, Repeat(pattern, 300)), "cut.txt");
    Args args;
    args.ip = "127.13.2.2";

    args.file = cut.c_str();
    std::size_t mark = sim.LogLines().size();
    const int32_t expected = e.table_size != 0 ? e.table_size : 1;
    ASSERT_EQ(Run(e, args), expected);
    const std::vector<std::string> cut_frames = LogFrom(sim, mark);

    args.file = huge.c_str();
    mark = sim.LogLines().size();
    EXPECT_EQ(Run(e, args), expected);
    EXPECT_EQ(LogFrom(sim, mark), cut_frames);
  }
}

// A number field of a mebibyte: leading zeros do not matter, so a mebibyte of
// them before 5 reads as 5; a mebibyte of nines is out of range, and the line
// is dropped like one that was never there. (The character strings and the
// units of measure convert no number.)
TEST_F(BadInputTest, NumbersOfAMebibyte) {
  SimProcess sim = SimProcess::Tcp("127.13.2.3", FullScale());
  // The export's line with `number` in the place of the field that a line of
  // each kind must convert to be accepted.
  const struct {
    const char* name;
    const char* line;
  } number_lines[] = {
      {"DownAllPLU", "{N},12345,AB,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"},
      {"DownAddPLU", "1,12345,AB,4,5,{N},7,8,9,10,11,12,13,14,15,16,17,18,19,20,C,D,23"},
      {"DownShort", "1,{N}"},
      {"Downguanggao", "AB,{N},2"},
      {"DownSPZ", "{N},AB"},
      {"DownOperator", "{N},AB,1234,2"},
      {"Downbm", "{N},AB"},
      {"Downsmxx", "{N},AB"},
      {"Downcf", "{N},AB"},
      {"Downkzxx1", "{N},AB,C,D,E"},
      {"Downkzxx2", "{N},AB"},
  };
  auto line_with = [](const char* line, const std::string& number) {
    std::string text = line;
    text.replace(text.find("{N}"), 3, number);
    return text + "\r\n";
  };
  for (const auto& n : number_lines) {
    SCOPED_TRACE(n.name);
    const Export& e = ExportNamed(n.name);
    Args args;
    args.ip = "127.13.2.3";
    // What the short forms give, and what the long ones must give the same.
    auto frames_of = [&](const std::string& bytes, int32_t expected) {
      const std::string file = WriteFile(bytes);
      args.file = file.c_str();
      const std::size_t mark = sim.LogLines().size();
      EXPECT_EQ(Run(e, args), expected);
      return LogFrom(sim, mark);
    };
    const int32_t one_line = e.table_size != 0 ? e.table_size : 1;
    const int32_t no_line = e.table_size != 0 ? e.table_size : NVX_RESULT_NO_INPUT;
    EXPECT_EQ(frames_of(line_with(n.line, std::string(kMiB, '0') + "5"), one_line),
              frames_of(line_with(n.line, "5"), one_line));
    EXPECT_EQ(frames_of(line_with(n.line, std::string(kMiB, '9')), no_line),
              frames_of("\r\n", no_line));
  }
}

// Random bytes (a fixed seed): whatever the loader makes of them, the call
// ends with a result that agrees with what the scale received.
TEST_F(BadInputTest, RandomBytes) {
  SimProcess sim = SimProcess::Tcp("127.13.2.4", FullScale());
  std::mt19937 random(20240517);
  auto random_bytes = [&random](std::size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
  };
  // Lines of fields drawn from texts that each convert, or fail to, in their own way.
  auto random_fields = [&random](int lines) {
    static const std::vector<std::string> kTokens = {
        "",           "0",
        "-1",         "7",
        "65537",      "2147483647",
        "2147483648", "$FF",
        "0x",         "x1A",
        "12.34",      "-1.5",
        "1e9999",     "abc",
        " ",          "\t",
        "\r",         "\xB0\xA1",
        "\x80",       "\xFF\xFF",
        "\xA1\xE6",   std::string(1, '\0'),
    };
    std::string text;
    for (int i = 0; i < lines; ++i) {
      const int fields = static_cast<int>(random() % 30);
      for (int f = 0; f < fields; ++f) {
        if (f > 0) text += ',';
        text += kTokens[random() % kTokens.size()];
        if (random() % 8 == 0) text += std::string(random() % 200, 'W');
      }
      text += random() % 2 == 0 ? "\r\n" : "\n";
    }
    return text;
  };
  std::string without_end = random_bytes(256 * 1024);
  for (char& b : without_end) {
    if (b == '\x1A') b = '\n';
  }
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"random bytes", random_bytes(256 * 1024)},
      {"random bytes without 0x1A", without_end},
      {"random fields", random_fields(800)},
  };
  for (const Export& e : Downloads()) {
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(e.name) + ", " + f.what);
      const std::string file = WriteFile(f.bytes);
      Args args;
      args.ip = "127.13.2.4";
      args.file = file.c_str();
      const std::size_t mark = sim.LogLines().size();
      const test::SimStore::Command before = sim.Store().Of(e.command);
      const int32_t result = Run(e, args);
      if (e.table_size != 0) {
        EXPECT_EQ(result, e.table_size);
        EXPECT_EQ(sim.Store().Of(e.command).records.size(), static_cast<std::size_t>(e.table_size));
        continue;
      }
      const test::SimStore::Command stored = sim.Store().Of(e.command);
      if (result == NVX_RESULT_NO_INPUT) {
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{e.empty_list});
        continue;
      }
      if (result == NVX_RESULT_SEND_FAILED) {
        // The scale may refuse what it makes of a record (a text of extended
        // information 1 that ends in empty slots before its marker): it then
        // holds the records of the frames before the refused one, and no more
        // (a first frame refused leaves the records of the download before).
        const std::vector<std::string> frames = LogFrom(sim, mark);
        ASSERT_FALSE(frames.empty());
        const unsigned long refused =
            std::stoul(frames.back().substr(15, 2) + frames.back().substr(18, 2), nullptr, 16);
        if (refused == 1) {
          EXPECT_EQ(stored.records, before.records);
        } else {
          EXPECT_EQ(stored.records.size(), refused - 1);
        }
        EXPECT_EQ(stored.closings.size(), before.closings.size());
        continue;
      }
      ASSERT_GT(result, 0) << ::testing::PrintToString(ui.Messages());
      EXPECT_EQ(stored.records.size(), static_cast<std::size_t>(result));
      ASSERT_FALSE(stored.closings.empty());
      EXPECT_EQ(stored.closings.back().index, static_cast<uint32_t>(result));
      EXPECT_TRUE(stored.closings.back().ok);
    }
  }
}

// The most records one download can index: 65535 PLU lines in format A go out
// as 65535 frames, index 1 to 65535, and a closing frame with 65535. A line
// more is not read.
TEST_F(BadInputTest, AllTheLinesOneDownloadCanIndex) {
  // Without a store: rewriting it after each of 65535 frames would take hours.
  SimProcess sim = SimProcess::Tcp("127.13.2.5", {"--store="});
  std::string lines;
  for (int i = 1; i <= 65536; ++i) {
    lines += std::to_string(i) + ",12345,AB,12.34,1,2,7,3,4,5,6,7,8,9,10\r\n";
  }
  const std::string file = WriteFile(lines);
  Args args;
  args.ip = "127.13.2.5";
  args.file = file.c_str();
  args.query_version = 0;
  const Export& all_plu = ExportNamed("DownAllPLU");
  EXPECT_EQ(Run(all_plu, args), 65535);
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages().back(), "发送PLU成功,共发送65535条PLU");

  const std::vector<std::string> frames = sim.LogLines();
  ASSERT_EQ(frames.size(), 65536u);
  char head[32];
  for (uint32_t i = 1; i <= 65535; ++i) {
    std::snprintf(head, sizeof head, "00 00 01 01 11 %02X %02X 01 ", i >> 8, i & 0xFF);
    ASSERT_EQ(frames[i - 1].rfind(head, 0), 0u) << frames[i - 1];
    // Field 1 of line i in wire bytes 1 to 4.
    std::snprintf(head, sizeof head, "%02X %02X %02X %02X", (i >> 24) & 0xFF, (i >> 16) & 0xFF,
                  (i >> 8) & 0xFF, i & 0xFF);
    ASSERT_EQ(frames[i - 1].substr(24, 11), head) << frames[i - 1];
  }
  EXPECT_EQ(frames.back(), "00 00 01 01 11 FF FF 00 EE");
}

}  // namespace
}  // namespace nvx::badinput
