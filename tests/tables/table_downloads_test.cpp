// DownShort, Downhzc, Downguanggao and Downjldw end to end against the
// simulator, over TCP on loopback and over a pty pair: the frames the scale
// received, the table it holds afterwards, the texts the call showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "norvatelix.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "sim_process.h"

namespace nvx::test {
namespace {

using Export = int32_t (*)(int32_t, int32_t, const char*, const char*, int32_t, int32_t, int32_t,
                           int32_t);

// The frames that send `entries` from the first on, `per_frame` at a time.
std::vector<std::string> TableFrames(uint8_t station, uint8_t cmd,
                                     const std::vector<Bytes>& entries, size_t per_frame) {
  std::vector<std::string> frames;
  for (size_t first = 0; first < entries.size(); first += per_frame) {
    // The last frame takes what is left: 196 entries at 11 per frame give 17 full frames and one
    // of 9. Without the limit the inner loop would read past the table's end.
    const size_t count = std::min(per_frame, entries.size() - first);
    Bytes payload;
    for (size_t i = first; i < first + count; ++i) {
      payload.insert(payload.end(), entries[i].begin(), entries[i].end());
    }
    // `first` counts from 0 but the frame carries an index from 1, so the second frame of 11 says
    // 12. The simulator's log lines are hex text too, so the result can be compared with them as a
    // whole.
    frames.push_back(ToHex(Command(station, cmd, static_cast<uint16_t>(first + 1),
                                   static_cast<uint8_t>(count), payload)));
  }
  return frames;
}

// The given entries, then zero entries up to the table's size.
std::vector<Bytes> Table(std::vector<Bytes> entries, size_t size, size_t entry_size) {
  entries.resize(size, Bytes(entry_size, 0));
  return entries;
}

// Text slots of a record from scale codes, zeros after them.
Bytes Slots(const std::vector<int>& codes, size_t slots) {
  // The buffer is sized by slot while the loop writes by code, so `codes` must not be longer than
  // `slots`.
  Bytes bytes(2 * slots, 0);
  for (size_t i = 0; i < codes.size(); ++i) {
    // Most significant byte first: 2979 is 0x0BA3 and is stored as 0B A3, while a code below 256,
    // such as 133, gets a zero byte in front.
    bytes[2 * i] = static_cast<uint8_t>(codes[i] >> 8);
    bytes[2 * i + 1] = static_cast<uint8_t>(codes[i]);
  }
  return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Flattens what the simulator stored for a command into a vector that compares with Table(). The
// index is lost on the way, so it is checked here; otherwise records 1, 2 and 4 would pass for 1,
// 2 and 3.
std::vector<Bytes> StoredTable(const SimStore& store, uint8_t cmd) {
  std::vector<Bytes> table;
  uint32_t expected_index = 1;
  for (const auto& [index, record] : store.Of(cmd).records) {
    EXPECT_EQ(index, expected_index++) << "the table has a gap";
    table.push_back(record);
  }
  return table;
}

std::vector<std::string> Drop(std::vector<std::string> lines, size_t n) {
  // The clamp keeps the end iterator inside the vector: dropping 1 of 0 lines gives an empty list
  // and a failed comparison, not undefined behaviour.
  lines.erase(lines.begin(),
              lines.begin() + static_cast<std::ptrdiff_t>(std::min(n, lines.size())));
  return lines;
}

// " 00" n times, for log lines.
std::string ZeroBytes(int n) {
  std::string zeros;
  for (int i = 0; i < n; ++i) zeros += " 00";
  return zeros;
}

bool IsVersionFrame(const std::string& line, const std::string& station) {
  // Matches the frame up to the command byte 2C and leaves the rest open. `station` is two hex
  // digits as in the log and stands there twice: station 4 gives "00 00 04 04 2C".
  return line.rfind("00 00 " + station + " " + station + " 2C", 0) == 0;
}

class TableDownloadTest : public CallTest {
 protected:
  std::string WriteFile(const std::string& text, const std::string& name = "input.txt") {
    const std::string path = dir.File(name);
    // Binary mode keeps CR LF and bytes such as BD EF as given. The stream is a temporary, so the
    // file is flushed and closed before the path is handed to a call. Reusing a name overwrites
    // the earlier text.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The progress window was hidden right before the last message, and closed after it.
  void ExpectHiddenBeforeLastMessage() const {
    // Guards the indexing below. A fatal assertion in a helper ends the helper, not the test that
    // called it.
    ASSERT_GE(ui.events.size(), 3u);
    EXPECT_EQ(ui.events[ui.events.size() - 3], "hide");
    EXPECT_EQ(ui.events[ui.events.size() - 2].rfind("message: ", 0), 0u);
    EXPECT_EQ(ui.events.back(), "close");
  }

  TempDir dir;
};

// Progress texts before the frames from index 1 on, `per_frame` apart.
std::vector<std::string> FrameTexts(size_t entries, size_t per_frame, const std::string& tail) {
  std::vector<std::string> texts;
  // Each text names the first entry of its frame: 10 entries at 4 per frame give 1, 5 and 9.
  for (size_t i = 1; i <= entries; i += per_frame) {
    texts.push_back("正在发送第" + std::to_string(i) + tail);
  }
  return texts;
}

// ---------------------------------------------------------------- DownShort

const char kKeyFile[] = "1,1001\n2,1002\n3,x\n4,1004\n";
// What kKeyFile gives: a leading 1, then field 2 in four bytes, most significant first, so 1001 is
// 00 00 03 E9. The line "3,x" has no number and leaves no hole: 1004 becomes the third key.
const std::vector<Bytes> kKeys = {{1, 0, 0, 3, 0xE9}, {1, 0, 0, 3, 0xEA}, {1, 0, 0, 3, 0xEC}};

TEST_F(TableDownloadTest, ShortcutKeysTableSizeFollowsTheKindTheScaleReports) {
  const struct {
    const char* what;
    const char* address;
    std::vector<std::string> sim_args;
    size_t keys;
  } cases[] = {
      {"kind x", "127.7.0.1", {"--kind", "x"}, 176},
      {"kind d", "127.7.0.2", {"--kind", "d", "--version", "201"}, 196},
      {"kind a", "127.7.0.3", {"--kind", "a"}, 196},
      {"a refused version command counts as kind x", "127.7.0.4", {"--refuse-version"}, 176},
      {"an empty version text counts as kind x", "127.7.0.5", {"--version-text", ""}, 176},
      // Its checksum is no kind letter.
      {"a version reply without a text counts as kind x",
       "127.7.0.6",
       {"--kind", "d", "--fault", "short:bytes=8,cmd=0x2C"},
       176},
  };
  // Each case has its own simulator and queries the version, so the kind learned in one case must
  // not decide the next: the refused query that follows kind a has to bring the table back to 176
  // keys.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    const std::string file = WriteFile(kKeyFile);
    SimProcess sim = SimProcess::Tcp(c.address, c.sim_args);
    // Station 9 goes in, yet the frames checked below carry station 1: over TCP the argument does
    // not reach the wire. The return value counts the whole table, zero records included, not the
    // three keys of the file.
    EXPECT_EQ(DownShort(0, 9, c.address, file.c_str(), 0, ',', 1, 1), static_cast<int>(c.keys));

    const std::vector<Bytes> table = Table(kKeys, c.keys, 5);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(IsVersionFrame(log[0], "01")) << log[0];
    EXPECT_EQ(Drop(log, 1), TableFrames(1, sim::CmdShortcutKeys, table, 11));
    const SimStore store = sim.Store();
    EXPECT_EQ(StoredTable(store, sim::CmdShortcutKeys), table);
    EXPECT_TRUE(store.Of(sim::CmdShortcutKeys).closings.empty()) << "no closing frame";

    // The second text depends on the link: 正在下发快捷键 here over TCP, 正在发送快捷键 in the serial test
    // below.
    std::vector<std::string> progress = {"正在读文件" + file, "正在下发快捷键"};
    for (const std::string& t : FrameTexts(c.keys, 11, "条快捷键")) progress.push_back(t);
    EXPECT_EQ(ui.Progress(), progress);
    EXPECT_EQ(ui.Messages().back(), "发送快捷键成功,共发送" + std::to_string(c.keys) + "个快捷键");
    ExpectHiddenBeforeLastMessage();
  }
}

TEST_F(TableDownloadTest, ShortcutKeyFramesAsTheScaleReceivesThem) {
  const std::string file = WriteFile(kKeyFile);
  {
    SimProcess sim = SimProcess::Tcp("127.7.0.10", {"--kind", "x"});
    EXPECT_EQ(DownShort(0, 1, "127.7.0.10", file.c_str(), 0, ',', 0, 1), 176);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_EQ(log.size(), 17u);
    // After the station come command 15, index 00 01 and count 0B. Three keys take 15 bytes, and
    // the 40 zero bytes are the eight empty keys that fill the frame; the last byte is the
    // checksum.
    EXPECT_EQ(log[1], "00 00 01 01 15 00 01 0B 01 00 00 03 E9 01 00 00 03 EA 01 00 00 03 EC" +
                          ZeroBytes(40) + " 11");
  }
  {
    const std::string empty = WriteFile("\n\n", "empty.txt");
    SimProcess sim = SimProcess::Tcp("127.7.0.11", {"--kind", "d"});
    EXPECT_EQ(DownShort(0, 1, "127.7.0.11", empty.c_str(), 0, ',', 0, 1), 196);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_EQ(log.size(), 19u);
    // The 18th frame starts at 1 + 17 * 11 = 188, which is BC, and carries the 9 keys left, 45
    // bytes.
    EXPECT_EQ(log.back(), "00 00 01 01 15 00 BC 09" + ZeroBytes(45) + " 23");
  }
  EXPECT_TRUE(ui.events.empty()) << "ShowMsg 0 shows nothing";
}

// Without a query the table follows the kind that the process last learned.
TEST_F(TableDownloadTest, ShortcutKeysWithoutQueryFollowTheLastKindLearned) {
  const std::string file = WriteFile(kKeyFile);
  SimProcess sim = SimProcess::Tcp("127.7.0.20", {"--kind", "d"});

  // The simulator is of kind d, but it has not been asked, so 176 keys go out. This holds only
  // while no earlier call in the process has learned kind d; a query placed before this line would
  // change the result.
  EXPECT_EQ(DownShort(0, 1, "127.7.0.20", file.c_str(), 0, ',', 0, 0), 176)
      << "no query yet in this process: kind x";
  std::vector<std::string> log = sim.LogLines();
  ASSERT_EQ(log.size(), 16u);
  EXPECT_FALSE(IsVersionFrame(log[0], "01"));

  EXPECT_EQ(Downhzc(0, 1, "127.7.0.20", file.c_str(), 0, ',', 0, 1), 10);  // learns kind d
  // By now 16 key frames, one version query and two string frames are logged. Counting from here
  // keeps that version query out of the loop at the end.
  const size_t before = sim.LogLines().size();
  // 0 and -1 both mean no query. The kind that Downhzc learned is shared with DownShort, so each
  // call now sends 196 keys in 18 frames.
  for (int32_t query : {0, -1}) {
    EXPECT_EQ(DownShort(0, 1, "127.7.0.20", file.c_str(), 0, ',', 0, query), 196) << query;
  }
  log = sim.LogLines();
  ASSERT_EQ(log.size(), before + 36);
  for (size_t i = before; i < log.size(); ++i) EXPECT_FALSE(IsVersionFrame(log[i], "01")) << i;
}

TEST_F(TableDownloadTest, ShortcutKeysOverSerialTryEachFrameThreeTimes) {
  // Receipts: 1 the version query, 2 the first frame, 3 and 4 the second frame refused.
  SimProcess sim = SimProcess::Serial(2, {"--kind", "d", "--fault", "refuse:cmd=0x15,frame=3-4"});
  const std::string file = WriteFile(kKeyFile);
  EXPECT_EQ(DownShort(0, 4, nullptr, file.c_str(), 2, ',', 1, 1), 196);

  const std::vector<Bytes> table = Table(kKeys, 196, 5);
  std::vector<std::string> frames = TableFrames(4, sim::CmdShortcutKeys, table, 11);
  // Puts two more copies in front of the second frame, so the expected log holds it three times:
  // two refusals and the attempt that was accepted. That makes 20 frames after the version query.
  frames.insert(frames.begin() + 1, 2, frames[1]);  // the same text again, not rebuilt
  const std::vector<std::string> log = sim.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(IsVersionFrame(log[0], "04")) << log[0];
  EXPECT_EQ(Drop(log, 1), frames);
  EXPECT_EQ(StoredTable(sim.Store(), sim::CmdShortcutKeys), table);
  EXPECT_EQ(ui.Progress()[1], "正在发送快捷键");
  EXPECT_EQ(ui.Messages().back(), "发送快捷键成功,共发送196个快捷键");
}

TEST_F(TableDownloadTest, ShortcutKeyFrameRefusedThreeTimesEndsTheCall) {
  const std::string file = WriteFile(kKeyFile);
  // Receipts 1 version, 2 and 3 the first two frames, from 4 on refused.
  const std::vector<std::string> fault = {"--kind", "x", "--fault", "refuse:frame=4-"};
  const struct {
    const char* what;
    bool serial;
  } links[] = {{"TCP/IP", false}, {"serial", true}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.what);
    ui.clear();
    SimProcess sim =
        link.serial ? SimProcess::Serial(5, fault) : SimProcess::Tcp("127.7.0.30", fault);
    // The address is passed for both links, as the nonzero port alone makes the call serial. -3 is
    // the result when a frame is refused on its last attempt.
    EXPECT_EQ(DownShort(0, 1, "127.7.0.30", file.c_str(), link.serial ? 5 : 0, ',', 1, 1), -3);
    const std::vector<std::string> log = sim.LogLines();
    // One version query, two accepted frames and three attempts at the third. The call stops
    // there, so frames 4 to 16 are not sent.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[3], log[4]);
    EXPECT_EQ(log[4], log[5]);
    // The keys that the scale accepted stay there.
    EXPECT_EQ(StoredTable(sim.Store(), sim::CmdShortcutKeys).size(), 22u);
    EXPECT_EQ(ui.Messages().back(), "发送快捷键失败");
    ExpectHiddenBeforeLastMessage();
  }
}

TEST_F(TableDownloadTest, ShortcutKeysBeforeTheLink) {
  const std::string file = WriteFile(kKeyFile);
  int echoes = 0;
  platform::TestSeam().ping = [&](const std::string&) {
    ++echoes;
    return false;
  };
  SimProcess sim = SimProcess::Tcp("127.7.0.40");
  EXPECT_EQ(DownShort(0, 1, "127.7.0.40", file.c_str(), 0, ',', 1, -1), -1);
  // Three unanswered echoes end the call with -1 and one message, before a progress window
  // appears.
  EXPECT_EQ(echoes, 3);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"网络不通"});
  EXPECT_TRUE(ui.Progress().empty());

  // A missing file ends every call before the probe, whatever QueryVersion is.
  const std::string missing = dir.File("missing.txt");
  for (Export down : {DownShort, Downhzc, Downguanggao, Downjldw}) {
    for (int32_t query : {1, 0}) {
      ui.clear();
      // Reset for each call: a missing file must give -5 without a single echo, although the probe
      // would fail too. That fixes the order of the checks, file first and network second.
      echoes = 0;
      EXPECT_EQ(down(0, 1, "127.7.0.40", missing.c_str(), 0, ',', 1, query), -5);
      EXPECT_EQ(echoes, 0);
      EXPECT_EQ(ui.events, std::vector<std::string>{"message: " + missing + "文件不存在"});
    }
  }
  EXPECT_TRUE(sim.LogLines().empty());
}

// ------------------------------------------------------ character strings

TEST_F(TableDownloadTest, CharStringsByKind) {
  // The empty line takes no record, and the tab before CR LF belongs to the text and gives 173.
  // The blocks below must stay in this order: the first two need a process that has learned no
  // kind, the third learns kind d, and the fourth relies on it.
  const std::string file = WriteFile("  A,B\n\nAB\t\r\nA;B\n");
  const std::vector<int> first = {100, 100, 133, 112, 134};  // blank, blank, A, comma, B
  const std::vector<int> second = {133, 134, 173};
  const std::vector<int> third = {133, 127, 134};
  {
    SCOPED_TRACE("no query in a fresh process: 12 characters even to a kind d scale");
    SimProcess sim = SimProcess::Tcp("127.7.1.3", {"--kind", "d"});
    EXPECT_EQ(Downhzc(0, 1, "127.7.1.3", file.c_str(), 0, ',', 1, 0), -3);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_EQ(log.size(), 3u) << "three attempts over TCP/IP";
    const std::vector<Bytes> table =
        Table({Slots(first, 12), Slots(second, 12), Slots(third, 12)}, 10, 24);
    // Comparing one frame is enough here: the log length and the messages show that the call did
    // not get beyond it.
    EXPECT_EQ(log[0], TableFrames(1, sim::CmdCharStrings, table, 4)[0]);
    // Such a scale holds 20-character strings and refuses the frame's length.
    EXPECT_EQ(ui.Messages(),
              (std::vector<std::string>{"长度错", "长度错", "长度错", "发送汉子串失败"}));
    EXPECT_TRUE(sim.Store().Of(sim::CmdCharStrings).records.empty());
  }
  {
    SCOPED_TRACE("no query in a fresh process: 12 characters, 4 per frame");
    ui.clear();
    SimProcess sim = SimProcess::Tcp("127.7.1.1");
    // The separator has no effect: the whole line is the text.
    EXPECT_EQ(Downhzc(0, 1, "127.7.1.1", file.c_str(), 0, ';', 1, 0), 10);
    const std::vector<Bytes> table =
        Table({Slots(first, 12), Slots(second, 12), Slots(third, 12)}, 10, 24);
    const std::vector<std::string> log = sim.LogLines();
    // With QueryVersion 0 there is no version frame to drop, so the full log is compared: frames
    // at 1, 5 and 9 with 4, 4 and 2 strings.
    EXPECT_EQ(log, TableFrames(1, sim::CmdCharStrings, table, 4));
    EXPECT_EQ(StoredTable(sim.Store(), sim::CmdCharStrings), table);
    std::vector<std::string> progress = {"正在读文件" + file, "正在发送汉子串"};
    for (const std::string& t : FrameTexts(10, 4, "条汉子串")) progress.push_back(t);
    EXPECT_EQ(ui.Progress(), progress);
    EXPECT_EQ(ui.Messages().back(), "发送汉子串成功,共发送10条汉子串");
    ExpectHiddenBeforeLastMessage();
  }
  {
    SCOPED_TRACE("a scale of kind d: 20 characters, 5 per frame");
    ui.clear();
    SimProcess sim = SimProcess::Serial(3, {"--kind", "d", "--version", "150"});
    EXPECT_EQ(Downhzc(0, 6, nullptr, file.c_str(), 3, ',', 1, 1), 10);
    const std::vector<Bytes> table =
        Table({Slots(first, 20), Slots(second, 20), Slots(third, 20)}, 10, 40);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(IsVersionFrame(log[0], "06"));
    EXPECT_EQ(Drop(log, 1), TableFrames(6, sim::CmdCharStrings, table, 5));
    EXPECT_EQ(StoredTable(sim.Store(), sim::CmdCharStrings), table);
    EXPECT_EQ(ui.Progress().back(), "正在发送第6条汉子串");
  }
  {
    SCOPED_TRACE("a later call without query keeps kind d");
    SimProcess sim = SimProcess::Tcp("127.7.1.2", {"--kind", "d"});
    EXPECT_EQ(Downhzc(0, 1, "127.7.1.2", file.c_str(), 0, ',', 0, 0), 10);
    // Two frames of five and no version query. The kind learned over serial in the block above
    // also holds over TCP.
    EXPECT_EQ(sim.LogLines().size(), 2u);
    EXPECT_EQ(sim.Store().Of(sim::CmdCharStrings).records.at(1), Slots(first, 20));
  }
}

// ----------------------------------------- advertisements, units of measure

TEST_F(TableDownloadTest, AdvertisementsAndUnitsOnlyForKindD) {
  // No step of this test may teach the process kind d: the simulators of kind d get no query, and
  // those that are queried report x or a. That is why the first block still holds when the loop
  // reaches Downjldw.
  const std::string file = WriteFile("Sale,300,2\n");
  const struct {
    const char* what;
    Export down;
    const char* message;
  } exports[] = {{"Downguanggao", Downguanggao, "此秤没有广告功能!"},
                 {"Downjldw", Downjldw, "此秤没有计量单位功能!"}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.what);
    {
      SCOPED_TRACE("no query, and no kind d learned before");
      ui.clear();
      int echoes = 0;
      platform::TestSeam().ping = [&](const std::string&) {
        ++echoes;
        return true;
      };
      SimProcess sim = SimProcess::Tcp("127.7.2.1", {"--kind", "d"});
      EXPECT_EQ(e.down(0, 1, "127.7.2.1", file.c_str(), 0, ',', 1, 0), -6);
      // Cleared before the block ends, since the hook refers to the local `echoes`.
      platform::TestSeam().ping = nullptr;
      EXPECT_EQ(echoes, 1) << "the probe runs first";
      EXPECT_EQ(ui.events, std::vector<std::string>{std::string("message: ") + e.message})
          << "nothing read, no progress window";
      sim.Stop();
      EXPECT_TRUE(sim.LogLines().empty()) << "no link opened";
      SimProcess serial = SimProcess::Serial(4, {"--kind", "d"});
      EXPECT_EQ(e.down(0, 1, nullptr, file.c_str(), 4, ',', 0, -1), -6);
      serial.Stop();
      EXPECT_TRUE(serial.LogLines().empty());
    }
    for (const char* kind : {"x", "a"}) {
      SCOPED_TRACE(std::string("a scale of kind ") + kind);
      ui.clear();
      SimProcess sim = SimProcess::Tcp("127.7.2.2", {"--kind", kind});
      // With a query the link has to be opened first, since the kind comes from the scale's
      // answer; hence one logged frame, then -6.
      EXPECT_EQ(e.down(0, 1, "127.7.2.2", file.c_str(), 0, ',', 1, 1), -6);
      sim.Stop();
      const std::vector<std::string> log = sim.LogLines();
      ASSERT_EQ(log.size(), 1u) << "only the version query";
      EXPECT_TRUE(IsVersionFrame(log[0], "01"));
      EXPECT_EQ(ui.Messages(), std::vector<std::string>{e.message});
      EXPECT_TRUE(ui.Progress().empty());
    }
  }
}

const std::vector<int> kSale = {151, 165, 176, 169};

TEST_F(TableDownloadTest, AdvertisementsOnKindD) {
  // Five lines, two records: "Sale,x,2" and the lone "Sale" are dropped and the blank line is
  // skipped. "Sale,300" reads its second field again as the third, cut to one byte: 300 is 0x012C,
  // so 2C.
  const std::string file = WriteFile("Sale,300,2\nSale,x,2\nSale\n\nSale,300\n");
  const std::vector<Bytes> table = Table(
      {Concat(Slots(kSale, 32), {0x01, 0x2C, 0x02}), Concat(Slots(kSale, 32), {0x01, 0x2C, 0x2C})},
      8, 67);
  const struct {
    const char* what;
    bool serial;
  } links[] = {{"TCP/IP", false}, {"serial", true}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.what);
    ui.clear();
    const std::vector<std::string> args = {"--kind", "d"};
    SimProcess sim = link.serial ? SimProcess::Serial(6, args) : SimProcess::Tcp("127.7.3.1", args);
    EXPECT_EQ(Downguanggao(0, 3, "127.7.3.1", file.c_str(), link.serial ? 6 : 0, ',', 1, 1), 8);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_FALSE(log.empty());
    // Two records per frame give four frames, with the indices 1, 3, 5 and 7 that the progress
    // texts below name. Station 3 shows up over serial only.
    EXPECT_EQ(Drop(log, 1), TableFrames(link.serial ? 3 : 1, sim::CmdAdvertisements, table, 2));
    EXPECT_EQ(StoredTable(sim.Store(), sim::CmdAdvertisements), table);
    EXPECT_EQ(ui.Progress(), (std::vector<std::string>{"正在读文件" + file, "正在发送广告",
                                                       "正在发送第1条广告", "正在发送第3条广告",
                                                       "正在发送第5条广告", "正在发送第7条广告"}));
    EXPECT_EQ(ui.Messages().back(), "发送广告成功,共发送8条广告");
    ExpectHiddenBeforeLastMessage();
  }
}

TEST_F(TableDownloadTest, MeasureUnitsInOneFrame) {
  const std::string file = WriteFile("kg,1,2\n\xBD\xEF\n");
  SimProcess sim = SimProcess::Tcp("127.7.4.1", {"--kind", "d"});
  EXPECT_EQ(Downjldw(0, 1, "127.7.4.1", file.c_str(), 0, ',', 1, 1), 50);
  // Field 1 alone fills the record. BD EF is one character in two bytes and takes a single slot;
  // less A0 each, the bytes are 29 and 79, which make the code 2979.
  const std::vector<Bytes> table = Table({Slots({175, 171}, 3), Slots({2979}, 3)}, 50, 6);
  const std::vector<std::string> log = sim.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], TableFrames(1, sim::CmdMeasureUnits, table, 50)[0]);
  // 8 bytes of header, 50 records of 6 bytes and the checksum: 8 + 300 + 1 = 309.
  EXPECT_EQ(FromHex(log[1]).size(), 309u);
  EXPECT_EQ(StoredTable(sim.Store(), sim::CmdMeasureUnits), table);
  EXPECT_EQ(ui.Progress(), (std::vector<std::string>{"正在读文件" + file, "正在发送计量单位",
                                                     "正在发送第1条计量单位"}));
  EXPECT_EQ(ui.Messages().back(), "发送计量单位成功,共发送50条计量单位");
  ExpectHiddenBeforeLastMessage();
}

// ----------------------------------------------------------- all four

TEST_F(TableDownloadTest, FilesWithoutUsableLinesSendWholeTablesOfZeroRecords) {
  // The frame counts are those of kind d, rounded up: 196 keys by 11, 10 strings by 5, 8
  // advertisements by 2 and 50 units by 50.
  const struct {
    const char* what;
    Export down;
    uint8_t cmd;
    size_t entries;
    size_t entry_size;
    size_t frames;
  } cases[] = {
      {"DownShort", DownShort, sim::CmdShortcutKeys, 196, 5, 18},
      {"Downhzc", Downhzc, sim::CmdCharStrings, 10, 40, 2},
      {"Downguanggao", Downguanggao, sim::CmdAdvertisements, 8, 67, 4},
      {"Downjldw", Downjldw, sim::CmdMeasureUnits, 50, 6, 1},
  };
  const std::string empty = WriteFile("", "empty.txt");
  const std::string blank = WriteFile("\r\n  \n\t\n", "blank.txt");
  const std::string dropped = WriteFile("Sale,x,1\nSale\n", "dropped.txt");
  for (const auto& c : cases) {
    for (const std::string& file : {empty, blank, dropped}) {
      // Without numbers "Sale" is no advertisement, but Downhzc and Downjldw take it as a text, so
      // this file would not leave them with zero records.
      if (file == dropped && c.cmd != sim::CmdAdvertisements) continue;
      SCOPED_TRACE(std::string(c.what) + " " + file);
      SimProcess sim = SimProcess::Tcp("127.7.5.1", {"--kind", "d"});
      EXPECT_EQ(c.down(0, 1, "127.7.5.1", file.c_str(), 0, ',', 0, 1), static_cast<int>(c.entries));
      EXPECT_EQ(sim.LogLines().size(), 1 + c.frames);
      EXPECT_EQ(StoredTable(sim.Store(), c.cmd),
                std::vector<Bytes>(c.entries, Bytes(c.entry_size, 0)));
    }
  }
}

TEST_F(TableDownloadTest, TableDownloadsTryThreeTimesOverTcpOnceOverSerial) {
  const struct {
    const char* what;
    Export down;
    uint8_t cmd;
    int32_t result;
    size_t frames;
    const char* failure;
  } cases[] = {
      {"Downhzc", Downhzc, sim::CmdCharStrings, 10, 2, "发送汉子串失败"},
      {"Downguanggao", Downguanggao, sim::CmdAdvertisements, 8, 4, "发送广告失败"},
      {"Downjldw", Downjldw, sim::CmdMeasureUnits, 50, 1, "发送计量单位失败"},
  };
  // A string and a unit, but not an advertisement: there the line is dropped and eight zero
  // records are sent, which changes neither the frame count nor the result.
  const std::string file = WriteFile("kg\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every frame is refused twice.
    const std::vector<std::string> args = {"--kind", "d", "--fault",
                                           "refuse:" + CmdKey(c.cmd) + ",count=2"};
    {
      SimProcess sim = SimProcess::Tcp("127.7.6.1", args);
      EXPECT_EQ(c.down(0, 1, "127.7.6.1", file.c_str(), 0, ',', 0, 1), c.result);
      // Two refusals and one accepted attempt for each frame: 7 lines for Downhzc, 13 for
      // Downguanggao and 4 for Downjldw, version query included.
      EXPECT_EQ(sim.LogLines().size(), 1 + 3 * c.frames);
      EXPECT_EQ(sim.Store().Of(c.cmd).records.size(), static_cast<size_t>(c.result));
    }
    {
      ui.clear();
      SimProcess sim = SimProcess::Serial(7, args);
      // Over serial the first refusal is final here, unlike in DownShort, which tries a frame
      // three times on either link. The fault would have let a third attempt through.
      EXPECT_EQ(c.down(0, 1, nullptr, file.c_str(), 7, ',', 1, 1), -3);
      EXPECT_EQ(sim.LogLines().size(), 2u) << "the version query and one attempt";
      EXPECT_TRUE(sim.Store().Of(c.cmd).records.empty());
      EXPECT_EQ(ui.Messages().back(), c.failure);
      ExpectHiddenBeforeLastMessage();
    }
  }
}

}  // namespace
}  // namespace nvx::test
