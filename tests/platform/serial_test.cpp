// The serial link over a real pseudo-terminal pair made by socat: the library
// opens one end as a COM port, the test plays the scale on the other.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <fstream>
#include <thread>

#include "platform/backend.h"
#include "platform/posix/posix.h"
#include "test_util.h"

namespace nvx::test {
namespace {

using namespace platform_helpers;

using platform::Transport;
using platform::posix::SerialDevicePath;
namespace backend = platform::backend;

// The folder name joins the process id and the running test's name, so different tests do not meet
// in one folder. It works only inside a running test, as current_test_info() is null elsewhere.
// Callers empty and remove the folder themselves.
std::string TempFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string path = "/tmp/nvx-platform-" + std::to_string(::getpid()) + "-" + info->name();
  ::mkdir(path.c_str(), 0700);
  return path;
}

// Two ptys joined by socat. The library's end is "lib", the scale's "scale".
// The pair holds a descriptor of its own on the library's end: a pty master
// reads EIO once no one has the other end open, and socat would then quit
// whenever the library closes its port.
class SocatPair {
 public:
  // The initializers build on each other: both paths need folder_, and the environment variable
  // needs lib_. With com_number 41, NORVATELIX_COM41 holds the path of the library's end, so
  // opening "COM41" reaches this pair.
  explicit SocatPair(int com_number)
      : folder_(TempFolder()),
        lib_(folder_ + "/lib"),
        scale_(folder_ + "/scale"),
        com_env_("NORVATELIX_COM" + std::to_string(com_number), lib_.c_str()),
        name_("COM" + std::to_string(com_number)) {
    ::unlink(lib_.c_str());
    ::unlink(scale_.c_str());
    // The child becomes socat. If socat cannot be started, the child ends with 127 and no links
    // appear; ok() then turns false through the two descriptors, not through pid_.
    pid_ = ::fork();
    if (pid_ == 0) {
      // link= has socat put a symbolic link to the pty at a path known beforehand, since the
      // kernel picks the pty's own name.
      const std::string a = "pty,rawer,echo=0,link=" + lib_;
      const std::string b = "pty,rawer,echo=0,link=" + scale_;
      ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Looks every 10 ms for about kHangGuardMs in all. stat() follows the links, so both must lead
    // to a pty that exists.
    for (int i = 0; i < kHangGuardMs / 10; ++i) {
      struct stat info {};
      if (::stat(lib_.c_str(), &info) == 0 && ::stat(scale_.c_str(), &info) == 0) break;
      ::usleep(10000);
    }
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. Cook() works through
    // keeper_, so it has to follow this open.
    keeper_.Reset(::open(lib_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    scale_fd_.Reset(::open(scale_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    Cook();
  }
  ~SocatPair() {
    // The process goes first, then the links, then the folder, as rmdir() takes only an empty one.
    // The descriptors close after this body, when the members are destroyed.
    Kill();
    ::unlink(lib_.c_str());
    ::unlink(scale_.c_str());
    ::rmdir(folder_.c_str());
  }
  SocatPair(const SocatPair&) = delete;
  SocatPair& operator=(const SocatPair&) = delete;

  bool ok() const { return pid_ > 0 && keeper_.valid() && scale_fd_.valid(); }
  const std::string& name() const { return name_; }
  const std::string& lib_path() const { return lib_; }
  int keeper() const { return keeper_.get(); }
  int scale() const { return scale_fd_.get(); }

  // Bytes waiting in the library's end, not yet read.
  int PendingAtLib() const {
    // All descriptors on the library's end share one input queue, so keeper_ can count bytes
    // without taking them. A failed ioctl leaves -1, which matches no awaited count.
    int n = -1;
    ::ioctl(keeper_.get(), FIONREAD, &n);
    return n;
  }
  bool AwaitPendingAtLib(int n) const {
    // Wants exactly n: with 5 awaited, 6 waiting bytes do not pass. One more look after the loop
    // decides the result.
    for (int i = 0; i < kHangGuardMs && PendingAtLib() != n; ++i) ::usleep(1000);
    return PendingAtLib() == n;
  }

  // Ends socat: both ptys hang up.
  void Kill() {
    // Makes a second call harmless, as when a test has killed socat and the destructor follows.
    // Without it, kill() with -1 would signal every process it has the right to.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Leaves the library's end as a terminal starts out (cooked, echo, 9600,
  // parity, flow control), so that every raw setting is the library's own doing.
  void Cook() {
    termios tio{};
    if (::tcgetattr(keeper_.get(), &tio) != 0) return;
    tio.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    // CSIZE covers several bits, so it is cleared before CS7 goes in. CLOCAL is cleared because
    // the library is expected to set it.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CLOCAL);
    tio.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 5;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(keeper_.get(), TCSANOW, &tio);
  }

  std::string folder_;
  std::string lib_;
  std::string scale_;
  ScopedEnv com_env_;
  std::string name_;
  pid_t pid_ = -1;
  UniqueFd keeper_;
  UniqueFd scale_fd_;
};

// Bytes already in `out` count towards n, and more than n may come. A failed ASSERT leaves only
// this function; the caller goes on, and its own comparison of `out` shows the shortage.
void ReceiveAtLeast(Transport& link, std::string& out, std::size_t n) {
  for (int round = 0; round < 100000 && out.size() < n; ++round) {
    link.WaitReadable(kHangGuardMs);
    ASSERT_TRUE(link.Receive(out));
  }
}

TEST(SerialLinkTest, EveryByteValuePassesUnchangedBothWays) {
  SocatPair pair(41);
  ASSERT_TRUE(pair.ok());
  std::unique_ptr<Transport> link = backend::OpenSerial(pair.name());
  ASSERT_TRUE(link);

  // Line ends, ^C, ^S/^Q and bytes above 0x7F are where a cooked line bites.
  ASSERT_TRUE(link->Send(AllByteValues()));
  // Output processing would show here: with ONLCR in force, the line feed 0x0A would go out as
  // 0x0D 0x0A.
  EXPECT_EQ(ReadExactly(pair.scale(), 256), AllByteValues());

  // Input processing shows in this direction: ICRNL would turn 0x0D into 0x0A, and ISTRIP 0xC1
  // into 0x41.
  ASSERT_TRUE(WriteAll(pair.scale(), AllByteValues()));
  std::string out;
  ReceiveAtLeast(*link, out, 256);
  EXPECT_EQ(out, AllByteValues());
}

TEST(SerialLinkTest, SetsTheLineTo19200Baud8N1RawWithoutFlowControl) {
  SocatPair pair(42);
  ASSERT_TRUE(pair.ok());
  std::unique_ptr<Transport> link = backend::OpenSerial(pair.name());
  ASSERT_TRUE(link);

  // Line settings belong to the terminal, not to a descriptor, so keeper() reads back what the
  // library set through its own.
  termios tio{};
  ASSERT_EQ(::tcgetattr(pair.keeper(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  struct Flag {
    const char* name;
    tcflag_t field;
    tcflag_t bit;
    bool set;
  };
  // Cook() put all of these but CREAD in the opposite state, so a setting the library leaves out
  // is reported by name.
  const Flag flags[] = {
      {"PARENB", tio.c_cflag, PARENB, false},   {"CSTOPB", tio.c_cflag, CSTOPB, false},
      {"CRTSCTS", tio.c_cflag, CRTSCTS, false}, {"CLOCAL", tio.c_cflag, CLOCAL, true},
      {"CREAD", tio.c_cflag, CREAD, true},      {"IXON", tio.c_iflag, IXON, false},
      {"IXOFF", tio.c_iflag, IXOFF, false},     {"ICRNL", tio.c_iflag, ICRNL, false},
      {"ISTRIP", tio.c_iflag, ISTRIP, false},   {"OPOST", tio.c_oflag, OPOST, false},
      {"ICANON", tio.c_lflag, ICANON, false},   {"ECHO", tio.c_lflag, ECHO, false},
      {"ISIG", tio.c_lflag, ISIG, false},       {"IEXTEN", tio.c_lflag, IEXTEN, false},
  };
  for (const Flag& f : flags) EXPECT_EQ((f.field & f.bit) != 0, f.set) << f.name;
  // With both at 0 a read returns at once with whatever is there, even nothing. Cook()'s VMIN of 1
  // would let a blocking read wait for a first byte.
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(SerialLinkTest, ReadsAndWaitsReturnWithWhatHasArrived) {
  SocatPair pair(43);
  ASSERT_TRUE(pair.ok());
  std::unique_ptr<Transport> link = backend::OpenSerial(pair.name());
  ASSERT_TRUE(link);

  std::string out = "x";
  EXPECT_TRUE(link->Receive(out));  // nothing yet: it does not wait
  EXPECT_EQ(out, "x");
  link->WaitReadable(20);
  link->WaitReadable(0);

  ASSERT_TRUE(WriteAll(pair.scale(), "y"));
  // The byte travels through socat, another process, so it need not be there when WriteAll
  // returns.
  ASSERT_TRUE(pair.AwaitPendingAtLib(1));
  link->WaitReadable(UINT32_MAX);  // bytes waiting: returns at once
  EXPECT_TRUE(link->Receive(out));
  EXPECT_EQ(out, "xy");
}

TEST(SerialLinkTest, DiscardPendingDropsOnlyWhatHasArrived) {
  SocatPair pair(44);
  ASSERT_TRUE(pair.ok());
  std::unique_ptr<Transport> link = backend::OpenSerial(pair.name());
  ASSERT_TRUE(link);

  ASSERT_TRUE(WriteAll(pair.scale(), "stale"));
  // All five bytes must be in before the discard; a late one would turn up in the Receive below.
  ASSERT_TRUE(pair.AwaitPendingAtLib(5));
  link->DiscardPending();
  EXPECT_EQ(pair.PendingAtLib(), 0);
  std::string out;
  EXPECT_TRUE(link->Receive(out));
  EXPECT_EQ(out, "");

  ASSERT_TRUE(WriteAll(pair.scale(), "fresh"));
  ReceiveAtLeast(*link, out, 5);
  EXPECT_EQ(out, "fresh");
}

TEST(SerialLinkTest, LargeWritesGoOutWholeAndInOrder) {
  SocatPair pair(45);
  ASSERT_TRUE(pair.ok());
  std::unique_ptr<Transport> link = backend::OpenSerial(pair.name());
  ASSERT_TRUE(link);

  // Far more than the pty and socat buffer, so the write waits for room.
  std::string big(256 * 1024, '\0');
  // The i / 253 term breaks the 256-byte period of i * 13: byte 0 is 0, but byte 256 is 3328 + 1,
  // which is 1 modulo 256. A lost or swapped block therefore changes the data.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 253);
  std::string at_scale;
  // The scale's end must be drained while Send runs; with every buffer full, Send would wait for
  // room that nobody makes.
  std::thread reader([&] { at_scale = ReadExactly(pair.scale(), big.size()); });
  // The result is checked only after join(): leaving the test with the thread still joinable would
  // end the whole process.
  const bool sent = link->Send(big);
  reader.join();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(at_scale == big);
}

TEST(SerialLinkTest, APortThatHangsUpFailsReceiveAndSend) {
  SocatPair pair(46);
  ASSERT_TRUE(pair.ok());
  std::unique_ptr<Transport> link = backend::OpenSerial(pair.name());
  ASSERT_TRUE(link);

  pair.Kill();
  std::string out;
  // A hang-up has to give false, unlike an idle line, where Receive gives true and adds nothing.
  EXPECT_FALSE(link->Receive(out));
  EXPECT_FALSE(
      link->Send("\x02"
                 "0000"
                 "\x03"));
}

TEST(SerialLinkTest, OnePortServesOneOpenerAtATime) {
  SocatPair pair(47);
  ASSERT_TRUE(pair.ok());
  // Counted once the pair is up, so its own descriptors are included and only the library's can
  // make a difference.
  const int count = OpenFdCount();
  {
    std::unique_ptr<Transport> first = backend::OpenSerial(pair.name());
    ASSERT_TRUE(first);
    // The refusal comes from the first link, not from the device merely being open: keeper_ holds
    // it open too, and the first open succeeded.
    EXPECT_EQ(backend::OpenSerial(pair.name()), nullptr);
  }
  EXPECT_EQ(OpenFdCount(), count);

  // Closed, it opens again, as a call opens it for the version query and
  // again for the transfer.
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<Transport> again = backend::OpenSerial(pair.name());
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->Send("ping"));
    EXPECT_EQ(ReadExactly(pair.scale(), 4), "ping");
  }
  EXPECT_EQ(OpenFdCount(), count);
}

TEST(SerialLinkTest, PortNamesMapToDevices) {
  // Each variable the table depends on is set or cleared here, so the surrounding environment
  // cannot change the results.
  const ScopedEnv com1("NORVATELIX_COM1", nullptr);
  const ScopedEnv com12("NORVATELIX_COM12", nullptr);
  const ScopedEnv com0("NORVATELIX_COM0", nullptr);
  const ScopedEnv com7("NORVATELIX_COM7", "/tmp/some-pty");
  const ScopedEnv com_minus("NORVATELIX_COM-3", "/tmp/other-pty");
  const ScopedEnv com_minus1("NORVATELIX_COM-1", nullptr);
  // An empty device means that the name is refused. Without a variable, COMn becomes
  // /dev/ttyS(n-1), so COM12 gives ttyS11, while COM0 and COM-1 have no device. A variable takes
  // precedence and can serve even a negative number, as for COM-3.
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM12", "/dev/ttyS11"},
      {"COM7", "/tmp/some-pty"},
      {"COM-3", "/tmp/other-pty"},
      {"COM0", ""},
      {"COM-1", ""},
      {"COM", ""},
      {"COM01", ""},
      {"COM+1", ""},
      {"COM 1", ""},
      {"COM1x", ""},
      {"com1", ""},
      {"COM-0", ""},
      {"COM99999999999", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SerialDevicePath(c.name), c.device) << c.name;
}

TEST(SerialLinkTest, NamesWithoutATerminalDoNotOpenAndLeaveNothingOpen) {
  const std::string folder = TempFolder();
  const std::string plain = folder + "/plain-file";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // port is tried.
  std::ofstream(plain) << "not a terminal";
  const ScopedEnv com_minus1("NORVATELIX_COM-1", nullptr);
  const ScopedEnv com0("NORVATELIX_COM0", nullptr);
  // The four variables each stop the open differently: a path that is not there, a regular file, a
  // character device that is no terminal, and a folder.
  const ScopedEnv missing("NORVATELIX_COM51", (folder + "/missing").c_str());
  const ScopedEnv file("NORVATELIX_COM52", plain.c_str());
  const ScopedEnv null_device("NORVATELIX_COM53", "/dev/null");
  const ScopedEnv folder_device("NORVATELIX_COM54", folder.c_str());
  const int count = OpenFdCount();
  for (const char* name : {"COM-1", "COM0", "COM51", "COM52", "COM53", "COM54", "COMX"}) {
    EXPECT_EQ(backend::OpenSerial(name), nullptr) << name;
  }
  EXPECT_EQ(OpenFdCount(), count);
  ::unlink(plain.c_str());
  ::rmdir(folder.c_str());
}

}  // namespace
}  // namespace nvx::test
