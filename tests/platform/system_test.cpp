// The clock, messages on standard error, files, texts and the x87 control word.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/backend.h"
#include "test_util.h"

namespace nvx::test {
namespace {

using namespace platform_helpers;

namespace backend = platform::backend;

// Widens to 64 bits before multiplying and drops the part below a millisecond: 5 s and 1999999 ns
// give 5001.
uint64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

TEST(TickCountTest, CountsMonotonicMillisecondsIn32Bits) {
  for (int i = 0; i < 1000; ++i) {
    // The tick must lie between two readings of the clock. With before 0xFFFFFFFF, tick 0 and
    // after 1, the differences are 1 and 2, which passes. A tick one behind before gives
    // 4294967295 and fails.
    const uint32_t before = static_cast<uint32_t>(MonotonicMs());
    const uint32_t tick = backend::TickCount();
    const uint32_t after = static_cast<uint32_t>(MonotonicMs());
    // Differences modulo 2^32, so that a wrap in between changes nothing.
    ASSERT_LE(static_cast<uint32_t>(tick - before), static_cast<uint32_t>(after - before));
  }
}

// Keeps the test thread's control word as it was found.
class FpuWordGuard {
 public:
  // The control word belongs to the thread and would carry over into later tests. The destructor
  // puts it back even when an ASSERT leaves the test early.
  FpuWordGuard() : saved_(backend::GetFpuControlWord()) {}
  ~FpuWordGuard() { backend::SetFpuControlWord(saved_); }
  FpuWordGuard(const FpuWordGuard&) = delete;
  FpuWordGuard& operator=(const FpuWordGuard&) = delete;

 private:
  uint16_t saved_;
};

constexpr uint16_t kReservedBit6 = 0x0040;  // reads as 1 on the hardware

TEST(FpuControlWordTest, ReadsBackWhatWasSet) {
  const FpuWordGuard guard;
  // 0x133F is what every export sets; the unit gives it back as 0x137F.
  const uint16_t words[] = {0x133F, 0x037F, 0x027F, 0x0C7F, 0x007F};
  for (const uint16_t word : words) {
    backend::SetFpuControlWord(word);
    // Bit 6 is masked on both sides, as the unit may report it set when the word written had it
    // clear.
    EXPECT_EQ(backend::GetFpuControlWord() & ~kReservedBit6, word & ~kReservedBit6)
        << std::hex << word;
  }
  backend::SetFpuControlWord(0x133F);
  EXPECT_EQ(backend::GetFpuControlWord() | kReservedBit6, 0x137F);
}

#if defined(__i386__) || defined(__x86_64__)
TEST(FpuControlWordTest, PrecisionControlReachesTheUnit) {
  const FpuWordGuard guard;
  // volatile keeps the compiler from working out the quotients beforehand or moving the divisions
  // across the control word changes.
  volatile long double one = 1.0L;
  volatile long double three = 3.0L;
  backend::SetFpuControlWord(0x007F);  // 24-bit significands
  volatile long double single = one / three;
  backend::SetFpuControlWord(0x133F);  // 64-bit significands
  volatile long double extended = one / three;
  // A float has a 24-bit significand as well, so the float quotient is the very value that the
  // reduced precision must give.
  EXPECT_EQ(single, static_cast<long double>(1.0f / 3.0f));
  EXPECT_NE(extended, single);
}
#endif

// Standard error as a packet socket for the life of the object: every write
// arrives as one packet, so a line cut into several writes shows.
class CapturedStderr {
 public:
  CapturedStderr() {
    int pair[2];
    // On failure both members stay invalid, and Restore() then has nothing to put back.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    reader_.Reset(pair[0]);
    // This descriptor closes when the constructor ends, leaving standard error as this process's
    // only writing end. Restore() replaces that one, after which recv() in Writes() reports the
    // end.
    UniqueFd writer(pair[1]);
    saved_.Reset(::dup(STDERR_FILENO));
    ::dup2(writer.get(), STDERR_FILENO);
  }
  ~CapturedStderr() { Restore(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  void Restore() {
    // Resetting saved_ afterwards makes a second call do nothing, so a test may call Restore() and
    // leave the destructor to call it again.
    if (saved_.valid()) ::dup2(saved_.get(), STDERR_FILENO);
    saved_.Reset();
  }
  // Every write made so far, one string each.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    char buffer[4096];
    for (;;) {
      // MSG_DONTWAIT lets the loop end when no packet is left while standard error is still
      // captured. A packet longer than the buffer would lose its tail, but the lines tested here
      // are far shorter.
      const ssize_t n = ::recv(reader_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;  // all read, or the writing end is closed
      writes.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return writes;
  }

 private:
  UniqueFd reader_;
  UniqueFd saved_;
};

TEST(MessagesTest, MessagesAndProgressTextsAreWholeLinesOnStandardError) {
  CapturedStderr captured;
  backend::ShowMessage("发送清记录命令成功");
  {
    // The inner block destroys the window while the capture still runs, so anything written on
    // Hide() or destruction would appear as an extra entry. Three are expected: one message and
    // two progress texts.
    std::unique_ptr<platform::ProgressWindow> window = backend::CreateProgressWindow();
    ASSERT_TRUE(window);
    window->Show("正在发送清记录命令");
    window->Show("正在清记录命令");
    window->Hide();
  }
  // Packets already sent stay queued in reader_, so they can still be read after standard error is
  // back in place.
  captured.Restore();
  const std::vector<std::string> expected = {
      "Norvatelix message: 发送清记录命令成功\n",
      "Norvatelix progress: 正在发送清记录命令\n",
      "Norvatelix progress: 正在清记录命令\n",
  };
  EXPECT_EQ(captured.Writes(), expected);
}

TEST(FilesTest, ExecutableFolderHoldsThisProgram) {
  const std::string folder = backend::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  // The closing slash lets callers append a file name directly, as the next check does. That check
  // needs the program to have been started under its file's own name.
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(backend::FileExists(folder + program_invocation_short_name));
}

TEST(FilesTest, FileExistsOnlyForFiles) {
  const std::string folder = "/tmp/nvx-platform-files-" + std::to_string(::getpid());
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/PLU.txt";
  std::ofstream(file) << "1,x\n";
  const std::string empty = folder + "/empty.txt";
  // The braces matter: with parentheses this would declare a stream variable named empty instead
  // of creating the file.
  std::ofstream{empty};
  ::symlink(file.c_str(), (folder + "/link").c_str());
  ::symlink((folder + "/nowhere").c_str(), (folder + "/dangling").c_str());

  // Links are judged by where they lead: the one to a file counts, the dangling one does not.
  // Folders and devices exist but are not files, so they give false.
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {file, true},
      {empty, true},
      {folder + "/link", true},
      {folder + "/dangling", false},
      {folder + "/missing.txt", false},
      {folder, false},
      {folder + "/", false},
      {"/dev/null", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(backend::FileExists(c.path), c.exists) << c.path;

  // unlink() removes a link itself and not its target, and the folder must be empty before
  // rmdir().
  for (const char* name : {"/PLU.txt", "/empty.txt", "/link", "/dangling"}) {
    ::unlink((folder + name).c_str());
  }
  ::rmdir(folder.c_str());
}

TEST(FilesTest, TruncateFileCutsAnExistingFileBack) {
  const std::string folder = "/tmp/nvx-platform-truncate-" + std::to_string(::getpid());
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/Record.txt";
  std::ofstream(file, std::ios::binary) << "line 1\r\nline 2\r\n";
  EXPECT_TRUE(backend::TruncateFile(file, 8));
  EXPECT_EQ(ReadWhole(file), "line 1\r\n");
  EXPECT_FALSE(backend::TruncateFile(folder + "/missing.txt", 0));
  EXPECT_FALSE(backend::FileExists(folder + "/missing.txt"));  // not made by the attempt
  EXPECT_FALSE(backend::TruncateFile(folder, 0));
  ::unlink(file.c_str());
  ::rmdir(folder.c_str());
}

// A folder of every kind of thing that a file name can hold, links included.
class PathZoo {
 public:
  PathZoo() {
    Regular("file", "line 1\r\n");
    Regular("empty", "");
    ::mkdir(dir_.File("folder").c_str(), 0700);
    ::mkfifo(dir_.File("fifo").c_str(), 0600);
    Link("/dev/null", "to-dev-null");
    Link(dir_.File("file"), "to-file");
    Link(dir_.File("to-file"), "to-link-to-file");
    Link(dir_.File("folder"), "to-folder");
    Link(dir_.File("fifo"), "to-fifo");
    Link(dir_.File("nowhere"), "dangling");
    // This link names itself, so following it fails however many steps are taken.
    Link(dir_.File("loop"), "loop");
  }
  // Only builds the path and does not look whether anything is there, so tests can also ask for
  // names such as "missing" or "new".
  std::string operator[](const std::string& name) const { return dir_.File(name); }

 private:
  void Regular(const std::string& name, const std::string& text) {
    std::ofstream(dir_.File(name), std::ios::binary) << text;
  }
  void Link(const std::string& target, const std::string& name) {
    ::symlink(target.c_str(), dir_.File(name).c_str());
  }
  TempDir dir_;
};

TEST(FilesTest, InspectPathTellsMissingRegularAndOtherFollowingLinks) {
  const PathZoo zoo;
  using platform::PathKind;
  const struct {
    std::string path;
    PathKind kind;
    uint64_t size;
  } cases[] = {
      {zoo["file"], PathKind::kRegularFile, 8},
      {zoo["empty"], PathKind::kRegularFile, 0},
      {zoo["to-file"], PathKind::kRegularFile, 8},
      {zoo["to-link-to-file"], PathKind::kRegularFile, 8},
      {zoo["missing"], PathKind::kMissing, 0},
      {zoo["no-folder"] + "/missing", PathKind::kMissing, 0},
      {"", PathKind::kMissing, 0},
      {zoo["folder"], PathKind::kOther, 0},
      {zoo["folder"] + "/", PathKind::kOther, 0},
      {zoo["fifo"], PathKind::kOther, 0},
      {"/dev/null", PathKind::kOther, 0},
      {zoo["to-dev-null"], PathKind::kOther, 0},
      {zoo["to-folder"], PathKind::kOther, 0},
      {zoo["to-fifo"], PathKind::kOther, 0},
      {zoo["dangling"], PathKind::kOther, 0},
      {zoo["loop"], PathKind::kOther, 0},
      {zoo["file"] + "/below", PathKind::kOther, 0},
      {std::string("file\0", 5), PathKind::kOther, 0},
  };
  for (const auto& c : cases) {
    const platform::PathInfo info = backend::InspectPath(c.path);
    EXPECT_EQ(info.kind, c.kind) << c.path;
    EXPECT_EQ(info.size, c.size) << c.path;
  }
}

// Appending never waits, and only a regular file takes the bytes.
TEST(FilesTest, AppendToFileTakesOnlyRegularFilesAndNeverWaits) {
  const PathZoo zoo;
  EXPECT_TRUE(backend::AppendToFile(zoo["file"], "line 2\r\n"));
  EXPECT_TRUE(backend::AppendToFile(zoo["to-link-to-file"], "line 3\r\n"));
  EXPECT_EQ(ReadWhole(zoo["file"]), "line 1\r\nline 2\r\nline 3\r\n");
  // A missing file is created, but a missing folder is not: "no-folder/new" fails further down.
  EXPECT_TRUE(backend::AppendToFile(zoo["new"], "first\r\n"));
  EXPECT_EQ(ReadWhole(zoo["new"]), "first\r\n");

  // A FIFO fails at once, with a reader (it is no file) or without (it would wait).
  EXPECT_FALSE(backend::AppendToFile(zoo["fifo"], "x"));
  EXPECT_FALSE(backend::AppendToFile(zoo["to-fifo"], "x"));
  {
    // Opened for reading with O_NONBLOCK, a FIFO opens at once even without a writer.
    const UniqueFd reader(::open(zoo["fifo"].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    EXPECT_FALSE(backend::AppendToFile(zoo["fifo"], "x"));
    char byte = 0;
    // A result of 0 also means that no writing end is left open; otherwise this non-blocking read
    // would give -1.
    EXPECT_EQ(::read(reader.get(), &byte, 1), 0);  // nothing went in
  }
  const int count = OpenFdCount();
  for (const std::string& path : {zoo["folder"], zoo["to-folder"], std::string("/dev/null"),
                                  zoo["to-dev-null"], zoo["no-folder"] + "/new", zoo["loop"]}) {
    EXPECT_FALSE(backend::AppendToFile(path, "x")) << path;
  }
  EXPECT_EQ(OpenFdCount(), count);
}

TEST(TextTest, HostTextPassesAsItIs) {
  // The second text is not valid UTF-8, as 0xB7 cannot begin a character, and still passes
  // unchanged. The third is given its length of 3, since the constructor would otherwise stop at
  // the NUL.
  for (const std::string& text : {std::string("发送"), std::string("\xB7\xA2\xCB\xCD"),
                                  std::string("a\0b", 3), std::string()}) {
    EXPECT_EQ(backend::HostTextToUtf8(text), text);
  }
}

TEST(ClockTest, LocalTimeFollowsTheTimeZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv() may invalidate what getenv() returned. From here on, `old` only tells
  // whether TZ was set at all, which decides between restoring and removing it.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "NVX-5", 1);  // five hours east of UTC, no daylight saving
  ::tzset();
  const std::time_t before = std::time(nullptr);
  std::tm local = backend::LocalTime();
  const std::time_t after = std::time(nullptr);
  // timegm() reads the local fields as if they were UTC, which puts them five hours ahead. At
  // 12:00 UTC the fields say 17:00, and taking off 18000 seconds gives 12:00 again, to be compared
  // with the readings before and after.
  const std::time_t as_utc = ::timegm(&local) - 5 * 3600;
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_GE(as_utc, before);
  EXPECT_LE(as_utc, after);
}

}  // namespace
}  // namespace nvx::test
