// UPRecord from the host's call to the file beside the host program, against
// the scale simulator over TCP/IP and over a pty pair. Each test writes
// Record.txt or Recordtj.txt beside this test program; ctest runs these tests
// one at a time (RESOURCE_LOCK), and each removes both files before and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "file_size_limit.h"
#include "link/link_state.h"
#include "norvatelix.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "sim_process.h"
#include "upload_wire.h"

namespace nvx::test {
namespace {

using upload::FileSizeLimit;
using upload::Sale;
using upload::Statistic;

const std::string kSaleFile = platform::ExecutableFolder() + "Record.txt";
const std::string kStatisticsFile = platform::ExecutableFolder() + "Recordtj.txt";

std::string Request(int station, int index, int count) {
  return ToHex(Command(static_cast<uint8_t>(station), sim::CmdUpload, static_cast<uint16_t>(index),
                       static_cast<uint8_t>(count)));
}

std::string VersionRequest(int station) {
  return ToHex(Command(static_cast<uint8_t>(station), sim::CmdVersion, 1, 1));
}

// Sale records numbered 1..n, each a day of its own so the lines differ.
std::vector<Sale> Sales(int n) {
  std::vector<Sale> sales(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    sales[static_cast<std::size_t>(i)].number = static_cast<uint32_t>(i + 1);
    sales[static_cast<std::size_t>(i)].day = static_cast<uint8_t>(1 + i % 28);
  }
  return sales;
}

std::vector<Statistic> Statistics(int n) {
  std::vector<Statistic> stats(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) stats[static_cast<std::size_t>(i)].k = static_cast<uint32_t>(i + 1);
  return stats;
}

std::string SaleLine(const Sale& s, const std::string& ip) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "20%02d%02d%02d%02d%02d%02d000%06u", s.year, s.month, s.day,
                s.hour, s.minute, s.second, s.number);
  return std::string(stamp) + ",101,1,1.25,250,3.75,1,9,2,7,3," + ip;
}

std::string StatisticLine(const Statistic& s, const std::string& ip) {
  return std::to_string(s.k) + ",-2.5," + ip;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One scale kind of a test that runs for both: its requests and its failure message.
struct KindCase {
  const char* address;
  const char* kind;
  int per_request;
  const char* failure;
};

class UploadCallTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    RemoveOutputs();
  }
  void TearDown() override {
    CallTest::TearDown();
    RemoveOutputs();
  }
  static void RemoveOutputs() {
    for (const std::string& f : {kSaleFile, kStatisticsFile}) {
      std::remove(f.c_str());
      ::rmdir(f.c_str());
    }
  }

  // The simulator on `address`, kind `kind`, holding `records` for the upload.
  template <typename Record>
  SimProcess Scale(const std::string& address, const std::string& kind,
                   const std::vector<Record>& records, std::vector<std::string> more = {}) {
    std::string text;
    for (const Record& r : records) text += ToHex(r.Wire()) + "\n";
    WriteFile(store_dir_.File("uploads.txt"), text);
    std::vector<std::string> args = {"--kind", kind, "--upload", store_dir_.File("uploads.txt")};
    args.insert(args.end(), more.begin(), more.end());
    return SimProcess::Tcp(address, args);
  }

  // UPRecord over TCP/IP, checking that it leaves nothing behind.
  int32_t Upload(const std::string& address, int32_t show_msg = 1, int32_t query_version = 1) {
    const int32_t result =
        Checked([&] { return UPRecord(0, 1, address.c_str(), 0, show_msg, query_version); });
    EXPECT_EQ(link::Link().ClientSocket, nullptr);
    return result;
  }

  TempDir store_dir_;
};

TEST_F(UploadCallTest, SaleRecordsComeInBlocksOfTen) {
  struct Case {
    const char* address;
    int stored;
    std::vector<std::string> requests;
    std::vector<std::string> ui;
  };
  const Case cases[] = {
      {"127.5.0.1",
       23,
       {Request(1, 1, 10), Request(1, 11, 10), Request(1, 21, 10)},
       {Show("正在上传记录"), Show("正在接收第1条记录"), Show("正在接收第11条记录"),
        Show("正在接收第21条记录"), kHide, Message("共接受23记录"), kClose}},
      {"127.5.0.2",
       20,
       {Request(1, 1, 10), Request(1, 11, 10), Request(1, 21, 10)},
       {Show("正在上传记录"), Show("正在接收第1条记录"), Show("正在接收第11条记录"),
        Show("正在接收第21条记录"), kHide, Message("共接受20记录"), kClose}},
      {"127.5.0.3",
       3,
       {Request(1, 1, 10)},
       {Show("正在上传记录"), Show("正在接收第1条记录"), kHide, Message("共接受3记录"), kClose}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ui.clear();
    const std::vector<Sale> sales = Sales(c.stored);
    SimProcess sim = Scale(c.address, "d", sales);
    ASSERT_EQ(Upload(c.address), c.stored);

    std::vector<std::string> frames = {VersionRequest(1)};
    frames.insert(frames.end(), c.requests.begin(), c.requests.end());
    EXPECT_EQ(sim.LogLines(), frames);
    EXPECT_EQ(ui.events, c.ui);
    std::vector<std::string> expected;
    for (const Sale& s : sales) expected.push_back(SaleLine(s, c.address));
    EXPECT_EQ(ReadLines(kSaleFile), expected);
    EXPECT_FALSE(platform::FileExists(kStatisticsFile));
    EXPECT_EQ(sim.Store().uploads, static_cast<uint32_t>(c.stored));  // the scale keeps them
    RemoveOutputs();
  }
}

TEST_F(UploadCallTest, StatisticsComeInBlocksOfSixteenIntoTheirOwnFile) {
  const std::string address = "127.5.0.10";
  WriteFile(kSaleFile, "the other kind's file\r\n");
  WriteFile(kStatisticsFile, "an earlier upload\r\n");
  const std::vector<Statistic> stats = Statistics(40);
  SimProcess sim = Scale(address, "a", stats);
  ASSERT_EQ(Upload(address), 40);

  const std::vector<std::string> frames = {VersionRequest(1), "00 00 01 01 31 00 01 10 BB",
                                           Request(1, 17, 16), Request(1, 33, 16)};
  EXPECT_EQ(sim.LogLines(), frames);
  std::vector<std::string> expected;
  for (const Statistic& s : stats) expected.push_back(StatisticLine(s, address));
  EXPECT_EQ(ReadLines(kStatisticsFile), expected);
  EXPECT_EQ(ReadWhole(kSaleFile), "the other kind's file\r\n");
  EXPECT_EQ(ui.events.back(), kClose);
  EXPECT_EQ(ui.events[ui.events.size() - 2], Message("共接受40记录"));
}

// A scale that answers every request with a full block at the index asked for:
// the index can address 65535 records, and the upload ends there.
TEST_F(UploadCallTest, AScaleThatNeverRunsOutEndsAtTheLastIndex) {
  const struct {
    const char* address;
    const char* kind;
    const std::string& file;
    std::vector<std::string> last_requests;
  } cases[] = {
      {"127.5.0.20", "d", kSaleFile, {Request(1, 65521, 10), Request(1, 65531, 5)}},
      {"127.5.0.21", "a", kStatisticsFile, {Request(1, 65505, 16), Request(1, 65521, 15)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SimProcess sim = SimProcess::Tcp(c.address, {"--kind", c.kind, "--upload-endless"});
    ASSERT_EQ(Upload(c.address, 0), 65535);
    const std::vector<std::string> log = sim.LogLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), c.last_requests);
    const std::vector<std::string> lines = ReadLines(c.file);
    EXPECT_EQ(lines.size(), 65535u);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size())
        << "every record once";
    RemoveOutputs();
  }
}

TEST_F(UploadCallTest, TheFirstSaleRequestCarriesItsBytes) {
  const std::string address = "127.5.0.11";
  SimProcess sim = Scale(address, "d", Sales(1));
  ASSERT_EQ(Upload(address), 1);
  ASSERT_EQ(sim.LogLines().size(), 2u);
  EXPECT_EQ(sim.LogLines()[1], "00 00 01 01 31 00 01 0A C1");
}

TEST_F(UploadCallTest, ARefusedVersionCommandMeansStatistics) {
  const std::string address = "127.5.0.12";
  SimProcess sim = Scale(address, "d", Statistics(2), {"--refuse-version"});
  ASSERT_EQ(Upload(address), 2);
  EXPECT_EQ(link::Link().ScaleKind, "x");
  EXPECT_EQ(sim.LogLines(), (std::vector<std::string>{VersionRequest(1), Request(1, 1, 16)}));
  EXPECT_EQ(ReadLines(kStatisticsFile).size(), 2u);
  EXPECT_FALSE(platform::FileExists(kSaleFile));
}

TEST_F(UploadCallTest, NoStoredRecordLeavesNoFile) {
  const std::string address = "127.5.0.13";
  WriteFile(kSaleFile, "an earlier upload\r\n");
  SimProcess sim = Scale(address, "d", std::vector<Sale>{});
  ASSERT_EQ(Upload(address), 0);
  EXPECT_EQ(sim.LogLines(), (std::vector<std::string>{VersionRequest(1), Request(1, 1, 10)}));
  EXPECT_FALSE(platform::FileExists(kSaleFile));
  EXPECT_EQ(ui.events, (std::vector<std::string>{Show("正在上传记录"), Show("正在接收第1条记录"),
                                                 kHide, Message("共接受0记录"), kClose}));
}

TEST_F(UploadCallTest, QueryVersionZeroAsksNothingAndDeletesNothing) {
  const std::string address = "127.5.0.14";
  WriteFile(kSaleFile, "sales\r\n");
  WriteFile(kStatisticsFile, "statistics\r\n");
  SimProcess sim = Scale(address, "d", Sales(5));
  for (int32_t query_version : {0, -1}) {
    ui.clear();
    EXPECT_EQ(Upload(address, 1, query_version), NVX_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(ui.events, std::vector<std::string>{Message("此秤没有不能上传记录!")});
  }
  EXPECT_TRUE(sim.LogLines().empty());
  EXPECT_EQ(ReadWhole(kSaleFile), "sales\r\n");
  EXPECT_EQ(ReadWhole(kStatisticsFile), "statistics\r\n");
}

// A version query that fails ends the call before the earlier file goes.
TEST_F(UploadCallTest, NoScaleListeningLeavesTheEarlierFile) {
  WriteFile(kSaleFile, "an earlier upload\r\n");
  EXPECT_EQ(Upload("127.5.0.15"), NVX_RESULT_LINK_FAILED);
  EXPECT_EQ(ReadWhole(kSaleFile), "an earlier upload\r\n");
  ASSERT_EQ(ui.events.size(), 2u);
  EXPECT_EQ(ui.events.back(), Message("要秤的版本号失败!"));
}

// The scale drops the link in the middle: -3, and the blocks before stay.
TEST_F(UploadCallTest, ALinkLostAfterOneBlock) {
  const std::string address = "127.5.0.16";
  SimProcess sim = Scale(address, "d", Sales(23), {"--fault", "close:cmd=0x31,frame=3"});
  EXPECT_EQ(Upload(address), NVX_RESULT_SEND_FAILED);
  EXPECT_EQ(ReadLines(kSaleFile).size(), 10u);
  EXPECT_EQ(ui.events[ui.events.size() - 2], Message("上传记录失败"));
}

// Refusals after two accepted blocks: -3 with the kind's message; the file
// keeps the two blocks.
TEST_F(UploadCallTest, ThreeRefusalsAfterTwoBlocks) {
  for (const KindCase& c : {KindCase{"127.5.0.20", "d", 10, "上传记录失败"},
                            KindCase{"127.5.0.21", "b", 16, "上传统计失败"}}) {
    SCOPED_TRACE(c.kind);
    ui.clear();
    const bool sales = std::string(c.kind) == "d";
    // The version frame is the first the scale receives; the third request on is refused.
    const std::vector<std::string> refuse = {"--fault", "refuse:cmd=0x31,frame=4-"};
    SimProcess sim = sales ? Scale(c.address, c.kind, Sales(30), refuse)
                           : Scale(c.address, c.kind, Statistics(48), refuse);
    EXPECT_EQ(Upload(c.address), NVX_RESULT_SEND_FAILED);

    const int n = c.per_request;
    const std::string third = Request(1, 2 * n + 1, n);
    EXPECT_EQ(sim.LogLines(),
              (std::vector<std::string>{VersionRequest(1), Request(1, 1, n), Request(1, n + 1, n),
                                        third, third, third}));
    EXPECT_EQ(ReadLines(sales ? kSaleFile : kStatisticsFile).size(),
              static_cast<std::size_t>(2 * n));
    ASSERT_GE(ui.events.size(), 3u);
    EXPECT_EQ(ui.events[ui.events.size() - 3], kHide);
    EXPECT_EQ(ui.events[ui.events.size() - 2], Message(c.failure));
    EXPECT_EQ(ui.events.back(), kClose);
    RemoveOutputs();
  }
}

// A reply whose count claims more records than it carries is not taken: the
// request goes again, and no record is skipped or written twice.
TEST_F(UploadCallTest, ACountBeyondTheRecordsCarriedIsAskedForAgain) {
  const std::string address = "127.5.0.22";
  const std::vector<Sale> sales = Sales(23);
  // The second block, cut after the header and two of its ten records.
  SimProcess sim = Scale(address, "d", sales, {"--fault", "short:bytes=70,frame=3,cmd=0x31"});
  ASSERT_EQ(Upload(address), 23);
  EXPECT_EQ(sim.LogLines(),
            (std::vector<std::string>{VersionRequest(1), Request(1, 1, 10), Request(1, 11, 10),
                                      Request(1, 11, 10), Request(1, 21, 10)}));
  std::vector<std::string> expected;
  for (const Sale& s : sales) expected.push_back(SaleLine(s, address));
  EXPECT_EQ(ReadLines(kSaleFile), expected);
}

TEST_F(UploadCallTest, ACountBeyondTheRecordsCarriedOnEveryAttemptFails) {
  const std::string address = "127.5.0.23";
  SimProcess sim = Scale(address, "d", Sales(23), {"--fault", "short:bytes=70,cmd=0x31"});
  EXPECT_EQ(Upload(address), NVX_RESULT_SEND_FAILED);
  EXPECT_EQ(sim.LogLines().size(), 4u);
  EXPECT_FALSE(platform::FileExists(kSaleFile));
  EXPECT_EQ(ui.events[ui.events.size() - 2], Message("上传记录失败"));
}

// An answer later than the wait: the attempt fails, the next one is answered,
// and the late block is not taken twice.
TEST_F(UploadCallTest, ALateAnswerIsRetried) {
  const std::string address = "127.5.0.24";
  const std::vector<Sale> sales = Sales(23);
  SimProcess sim = Scale(address, "d", sales, {"--fault", "late:ms=5000,cmd=0x31,frame=2"});
  ASSERT_EQ(Upload(address), 23);
  EXPECT_EQ(sim.LogLines(),
            (std::vector<std::string>{VersionRequest(1), Request(1, 1, 10), Request(1, 1, 10),
                                      Request(1, 11, 10), Request(1, 21, 10)}));
  EXPECT_EQ(ReadLines(kSaleFile).size(), 23u);
}

// A statistics block whose fifth line cannot be written, on every attempt: the
// request goes three times, each attempt's lines are taken out again, and the
// call fails; the block before it stays.
TEST_F(UploadCallTest, AStatisticsBlockThatCannotBeWrittenFailsTheCall) {
  const std::string address = "127.5.0.30";
  const std::vector<Statistic> stats = Statistics(40);
  SimProcess sim = Scale(address, "a", stats);
  std::string first_block;
  for (int i = 0; i < 16; ++i) first_block += StatisticLine(stats[i], address) + "\r\n";
  std::string four_more;
  for (int i = 16; i < 20; ++i) four_more += StatisticLine(stats[i], address) + "\r\n";
  int32_t result = 0;
  {
    FileSizeLimit limit(first_block.size() + four_more.size() + 3);
    result = Upload(address);
  }
  EXPECT_EQ(result, NVX_RESULT_SEND_FAILED);
  EXPECT_EQ(sim.LogLines(),
            (std::vector<std::string>{VersionRequest(1), Request(1, 1, 16), Request(1, 17, 16),
                                      Request(1, 17, 16), Request(1, 17, 16)}));
  EXPECT_EQ(ReadWhole(kStatisticsFile), first_block);
  EXPECT_EQ(ui.events[ui.events.size() - 2], Message("上传统计失败"));
}

// The attempt that failed half-way has its lines taken out; the one after it
// that succeeds leaves the block once.
TEST_F(UploadCallTest, ABlockThatFailsOnceStandsOnceInTheFile) {
  const std::string address = "127.5.0.31";
  std::vector<Sale> sales = Sales(23);
  sales[12].year = 23, sales[12].month = 2, sales[12].day = 29;  // "流水号错"
  SimProcess sim = Scale(address, "d", sales);
  // At the first "流水号错" the file may not grow any more, so that record's
  // line fails; at the second (the retry) it may again.
  FileSizeLimit limit;
  int bad_stamps = 0;
  ui.on_message = [&](const std::string& text) {
    if (text != "流水号错") return;
    struct stat info {};
    ASSERT_EQ(::stat(kSaleFile.c_str(), &info), 0);
    if (++bad_stamps == 1) {
      limit.Set(static_cast<rlim_t>(info.st_size));
    } else {
      limit.Lift();
    }
  };
  ASSERT_EQ(Upload(address, 0), 23);
  EXPECT_EQ(bad_stamps, 2);
  EXPECT_EQ(sim.LogLines(),
            (std::vector<std::string>{VersionRequest(1), Request(1, 1, 10), Request(1, 11, 10),
                                      Request(1, 11, 10), Request(1, 21, 10)}));
  const std::vector<std::string> lines = ReadLines(kSaleFile);
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 22u);  // 13 repeats 12
  EXPECT_EQ(lines[12], lines[11]);
  EXPECT_EQ(lines[13], SaleLine(sales[13], address));
}

// A sale line that cannot be written fails the block like a statistics line:
// a file that cannot be written gives -3, never a success with 0 lines.
TEST_F(UploadCallTest, AnUnwritableFileFailsTheCallOfEitherKind) {
  struct Case {
    const char* address;
    const char* kind;
    const char* failure;
  };
  for (const Case& c :
       {Case{"127.5.0.32", "d", "上传记录失败"}, Case{"127.5.0.33", "a", "上传统计失败"}}) {
    SCOPED_TRACE(c.kind);
    ui.clear();
    SimProcess sim = std::string(c.kind) == "d" ? Scale(c.address, c.kind, Sales(5))
                                                : Scale(c.address, c.kind, Statistics(5));
    int32_t result = 0;
    {
      const FileSizeLimit limit(0);  // no file of this process may grow
      result = Upload(c.address);
    }
    EXPECT_EQ(result, NVX_RESULT_SEND_FAILED);
    EXPECT_EQ(sim.LogLines().size(), 4u);  // the version frame and three attempts
    EXPECT_EQ(ui.events[ui.events.size() - 2], Message(c.failure));
    RemoveOutputs();
  }
}

// What the output file's name holds when it is no regular file: a FIFO would
// hold the call for ever, a device or a folder would swallow every line. The
// call ends before any upload request and deletes nothing.
TEST_F(UploadCallTest, AnOutputNameThatHoldsNoRegularFileEndsTheCall) {
  struct Case {
    const char* what;
    const char* address;
    const char* kind;
    std::function<void(const std::string& path)> make;
  };
  const std::string fifo = store_dir_.File("fifo");
  const std::string folder = store_dir_.File("folder");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  auto link_to = [](const std::string& target) {
    return [target](const std::string& path) {
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    };
  };
  const Case cases[] = {
      {"a FIFO", "127.5.0.35", "d",
       [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a FIFO for statistics", "127.5.0.36", "a",
       [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a folder", "127.5.0.37", "d",
       [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
      {"a link to /dev/null", "127.5.0.38", "d", link_to("/dev/null")},
      {"a link to a FIFO", "127.5.0.39", "d", link_to(fifo)},
      {"a link to a folder", "127.5.0.41", "a", link_to(folder)},
      {"a link that leads nowhere", "127.5.0.42", "d", link_to(store_dir_.File("nowhere"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    const bool sales = std::string(c.kind) == "d";
    const std::string& path = sales ? kSaleFile : kStatisticsFile;
    c.make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    SimProcess sim =
        sales ? Scale(c.address, c.kind, Sales(5)) : Scale(c.address, c.kind, Statistics(5));
    EXPECT_EQ(Upload(c.address), NVX_RESULT_INTERNAL_ERROR);
    EXPECT_EQ(sim.LogLines(), std::vector<std::string>{VersionRequest(1)});
    EXPECT_EQ(ui.events, std::vector<std::string>{Message("不是普通文件 " + path)});
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // left where it was
    EXPECT_FALSE(platform::FileExists(store_dir_.File("nowhere")));
    RemoveOutputs();
  }
}

// A link to a regular file passes as the host's own choice: like an earlier
// file it is deleted, the file it led to is left alone, and the lines go into a
// new file of the name.
TEST_F(UploadCallTest, ALinkToARegularFileIsDeletedLikeAnEarlierFile) {
  const std::string address = "127.5.0.43";
  const std::string target = store_dir_.File("kept.txt");
  WriteFile(target, "kept\r\n");
  ASSERT_EQ(::symlink(target.c_str(), kSaleFile.c_str()), 0);
  SimProcess sim = Scale(address, "d", Sales(3));
  ASSERT_EQ(Upload(address), 3);
  EXPECT_EQ(ReadLines(kSaleFile).size(), 3u);
  struct stat info {};
  ASSERT_EQ(::lstat(kSaleFile.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadWhole(target), "kept\r\n");
}

// The name taken by a FIFO between two blocks: the block after it is refused
// on every attempt, at once, and the call fails like any upload.
TEST_F(UploadCallTest, AFifoInTheFilesPlaceBetweenBlocksFailsTheCall) {
  const std::string address = "127.5.0.44";
  SimProcess sim = Scale(address, "d", Sales(23));
  bool replaced = false;
  platform::TestSeam().on_dispatch = [&] {
    // The first block is in the file: the second one is awaited.
    if (replaced || !platform::FileExists(kSaleFile)) return;
    replaced = true;
    ASSERT_EQ(::unlink(kSaleFile.c_str()), 0);
    ASSERT_EQ(::mkfifo(kSaleFile.c_str(), 0600), 0);
  };
  EXPECT_EQ(Upload(address), NVX_RESULT_SEND_FAILED);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(sim.LogLines(),
            (std::vector<std::string>{VersionRequest(1), Request(1, 1, 10), Request(1, 11, 10),
                                      Request(1, 11, 10), Request(1, 11, 10)}));
  EXPECT_EQ(ui.events[ui.events.size() - 2], Message("上传记录失败"));
}

// The output file, replaced by a folder at the moment a write would make it
// larger than the limit: the failed block's lines can then not be cut back out.
class FolderWhenTooLarge {
 public:
  FolderWhenTooLarge(const std::string& path, rlim_t bytes) : limit_(bytes) {
    std::snprintf(path_, sizeof path_, "%s", path.c_str());
    struct sigaction action {};
    action.sa_handler = Replace;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, &old_);
  }
  ~FolderWhenTooLarge() { ::sigaction(SIGXFSZ, &old_, nullptr); }
  FolderWhenTooLarge(const FolderWhenTooLarge&) = delete;
  FolderWhenTooLarge& operator=(const FolderWhenTooLarge&) = delete;

 private:
  // Runs on the writing thread before its write fails; both calls are
  // async-signal-safe.
  static void Replace(int) {
    ::unlink(path_);
    ::mkdir(path_, 0700);
  }
  static inline char path_[4096] = {};
  FileSizeLimit limit_;
  struct sigaction old_ {};
};

// A block whose lines cannot be taken back out fails the call at once, with the
// kind's failure message saying that the file may hold some of them.
TEST_F(UploadCallTest, ABlockWhoseLinesCannotBeTakenOutEndsTheCall) {
  for (const KindCase& c :
       {KindCase{"127.5.0.45", "d", 10, "上传记录失败，文件中可能留有失败数据块的记录"},
        KindCase{"127.5.0.46", "a", 16, "上传统计失败，文件中可能留有失败数据块的记录"}}) {
    SCOPED_TRACE(c.kind);
    ui.clear();
    const bool sales = std::string(c.kind) == "d";
    const std::vector<Sale> sales_stored = Sales(23);
    const std::vector<Statistic> stats_stored = Statistics(40);
    SimProcess sim =
        sales ? Scale(c.address, c.kind, sales_stored) : Scale(c.address, c.kind, stats_stored);
    const std::string& file = sales ? kSaleFile : kStatisticsFile;
    // The first block and two lines of the second fit; the third line does not.
    std::size_t room = 0;
    for (int i = 0; i < c.per_request + 2; ++i) {
      room +=
          (sales ? SaleLine(sales_stored[i], c.address) : StatisticLine(stats_stored[i], c.address))
              .size() +
          2;
    }
    int32_t result = 0;
    {
      const FolderWhenTooLarge folder(file, room + 3);
      result = Upload(c.address);
    }
    EXPECT_EQ(result, NVX_RESULT_SEND_FAILED);
    const int n = c.per_request;
    EXPECT_EQ(sim.LogLines(), (std::vector<std::string>{VersionRequest(1), Request(1, 1, n),
                                                        Request(1, n + 1, n)}));
    EXPECT_EQ(platform::InspectPath(file).kind, platform::PathKind::kOther);
    ASSERT_GE(ui.events.size(), 3u);
    EXPECT_EQ(ui.events[ui.events.size() - 4],
              Show("正在接收第" + std::to_string(n + 1) + "条记录"));
    EXPECT_EQ(ui.events[ui.events.size() - 3], kHide);
    EXPECT_EQ(ui.events[ui.events.size() - 2], Message(c.failure));
    EXPECT_EQ(ui.events.back(), kClose);
    RemoveOutputs();
  }
}

// An earlier file that cannot be deleted: the call ends before any request,
// names the file, and appends nothing to it.
TEST_F(UploadCallTest, AnEarlierFileThatCannotBeDeletedEndsTheCall) {
  const std::string address = "127.5.0.34";
  WriteFile(kSaleFile, "an earlier upload\r\n");
  const int fd = ::open(kSaleFile.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  struct Undo {
    int fd;
    bool on;
    ~Undo() {
      int f = 0;
      if (on && ::ioctl(fd, FS_IOC_GETFLAGS, &f) == 0) {
        f &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &f);
      }
      ::close(fd);
    }
  } undo{fd, immutable};
  if (!immutable) GTEST_SKIP() << "no immutable files here (not root, or the file system)";

  SimProcess sim = Scale(address, "d", Sales(5));
  EXPECT_EQ(Checked([&] { return UPRecord(0, 1, address.c_str(), 0, 1, 1); }),
            NVX_RESULT_INTERNAL_ERROR);
  EXPECT_EQ(sim.LogLines(), std::vector<std::string>{VersionRequest(1)});
  EXPECT_EQ(ReadWhole(kSaleFile), "an earlier upload\r\n");
  EXPECT_EQ(ui.events, std::vector<std::string>{Message("无法删除文件 " + kSaleFile)});
}

TEST_F(UploadCallTest, ShowMsgOtherThanOneShowsOnlyTheBadStamp) {
  const std::string address = "127.5.0.40";
  std::vector<Sale> sales = Sales(12);
  sales[3].hour = 24;
  SimProcess sim = Scale(address, "d", sales);
  for (int32_t show : {0, 2, -1}) {
    ui.clear();
    EXPECT_EQ(Upload(address, show), 12) << show;
    EXPECT_EQ(ui.events, std::vector<std::string>{Message("流水号错")}) << show;
    EXPECT_EQ(ReadLines(kSaleFile).size(), 12u);
  }
}

// Over the serial link: the version query and the upload both reach the scale
// on COM2 with the scale number as the station byte, and the lines end with an
// empty field, not with the address of an earlier TCP/IP call.
TEST_F(UploadCallTest, OverASerialLink) {
  const std::string address = "127.5.0.50";
  {
    SimProcess tcp_scale = Scale(address, "d", Sales(1));
    ASSERT_EQ(Upload(address), 1);
  }
  RemoveOutputs();
  std::string text;
  const std::vector<Sale> sales = Sales(23);
  for (const Sale& s : sales) text += ToHex(s.Wire()) + "\n";
  WriteFile(store_dir_.File("serial-uploads.txt"), text);
  SimProcess sim =
      SimProcess::Serial(2, {"--kind", "d", "--upload", store_dir_.File("serial-uploads.txt")});
  ui.clear();
  ASSERT_EQ(Checked([] { return UPRecord(0, 5, nullptr, 2, 1, 1); }), 23);
  EXPECT_EQ(link::Link().SerialPort, nullptr);
  EXPECT_EQ(sim.LogLines(), (std::vector<std::string>{VersionRequest(5), Request(5, 1, 10),
                                                      Request(5, 11, 10), Request(5, 21, 10)}));
  std::vector<std::string> expected;
  for (const Sale& s : sales) expected.push_back(SaleLine(s, ""));
  EXPECT_EQ(ReadLines(kSaleFile), expected);
  EXPECT_EQ(ui.events[ui.events.size() - 2], Message("共接受23记录"));
}

}  // namespace
}  // namespace nvx::test
