// Arguments that name no scale, no file or no port: every export answers with
// the code its rules give, at once, and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "exports.h"

namespace nvx::badinput {
namespace {

using test::SimProcess;

constexpr int kMiB = 1 << 20;

std::string Station(uint8_t station) {
  const char digits[] = "0123456789ABCDEF";
  return {digits[station >> 4], digits[station & 0x0F]};
}

// Address texts that are no dotted IPv4 address: the probe cannot be sent, so
// every export ends with -1 before it reads a file or opens anything.
TEST_F(BadInputTest, AddressTextsThatAreNoIpv4AddressFailTheProbe) {
  const std::string huge(kMiB, '1');
  const struct {
    const char* what;
    const char* ip;
  } addresses[] = {
      {"null", nullptr},
      {"empty", ""},
      {"three parts", "1.2.3"},
      {"a part above 255", "256.1.1.1"},
      {"the broadcast address", "255.255.255.255"},
      {"a leading blank", " 1.2.3.4"},
      {"IPv6", "::1"},
      {"a host name", "localhost"},
      {"1 MiB of digits", huge.c_str()},
  };
  for (const Export& e : Exports()) {
    const std::string file = e.reads_file ? WriteFile(LineWith(e, "AB") + "\r\n") : "";
    for (const auto& a : addresses) {
      SCOPED_TRACE(std::string(e.name) + ", " + a.what);
      Args args;
      args.ip = a.ip;
      args.file = e.reads_file ? file.c_str() : nullptr;
      EXPECT_EQ(Run(e, args), NVX_RESULT_NO_NETWORK);
      EXPECT_EQ(ui.Messages(), std::vector<std::string>{"网络不通"});
      EXPECT_TRUE(ui.Progress().empty());
    }
  }
}

// The file test comes before everything else: a FileName that names no file
// gives -5 with the name and "文件不存在", and no probe is made (the address
// given is null as well).
TEST_F(BadInputTest, FileNamesThatNameNoFile) {
  const std::string as_folder = WriteFile("1,AB\r\n") + "/";
  // No regular file: opening the FIFO would wait for a writer, and the device
  // would never end.
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = "/dev/zero";
  // A mebibyte of path that the system cannot take, with or without a real
  // file at its end.
  const std::string long_name = dir.path() + "/" + std::string(kMiB, 'a');
  std::string long_way = dir.path() + "/";
  while (long_way.size() < kMiB) long_way += "./";
  long_way += "input.txt";
  const struct {
    const char* what;
    const char* file;
    std::string shown;
  } names[] = {
      {"null", nullptr, ""},
      {"empty", "", ""},
      {"a 1 MiB name", long_name.c_str(), long_name},
      {"a 1 MiB way to an existing file", long_way.c_str(), long_way},
      {"a folder", dir.path().c_str(), dir.path()},
      {"a file taken as a folder", as_folder.c_str(), as_folder},
      {"a FIFO", fifo.c_str(), fifo},
      {"a device", device.c_str(), device},
  };
  int probes = 0;
  for (const Export& e : Downloads()) {
    for (const auto& n : names) {
      SCOPED_TRACE(std::string(e.name) + ", " + n.what);
      platform::TestSeam().ping = [&probes](const std::string&) {
        ++probes;
        return false;
      };
      Args args;
      args.file = n.file;
      EXPECT_EQ(Run(e, args), NVX_RESULT_NO_INPUT);
      EXPECT_EQ(ui.Messages(), std::vector<std::string>{n.shown + "文件不存在"});
      EXPECT_TRUE(ui.Progress().empty());
      EXPECT_EQ(probes, 0);
    }
  }
}

// PortNo names the serial port "COM" + PortNo, the sign included; at the
// 32-bit limits no such port exists here, and the link does not open.
TEST_F(BadInputTest, PortNumbersAtTheLimitsNameNoPort) {
  for (const int32_t port : {INT32_MIN, INT32_MAX}) {
    ::unsetenv(("NORVATELIX_COM" + std::to_string(port)).c_str());
    for (const Export& e : Exports()) {
      SCOPED_TRACE(std::string(e.name) + ", COM" + std::to_string(port));
      const std::string file = e.reads_file ? WriteFile(LineWith(e, "AB") + "\r\n") : "";
      Args args;
      args.port_no = port;
      args.scale_no = port;
      args.file = e.reads_file ? file.c_str() : nullptr;
      EXPECT_EQ(Run(e, args), NVX_RESULT_LINK_FAILED);
      // A call that asks the version fails in the query's own link.
      const std::vector<std::string> expected =
          e.asks_version ? std::vector<std::string>{"与秤通讯失败", "要秤的版本号失败!"}
                         : std::vector<std::string>{"与秤通讯失败"};
      EXPECT_EQ(ui.Messages(), expected);
    }
  }
}

// One sale record as a kind "d" scale keeps it.
const char kSale[] =
    "00 00 01 59 05 03 00 07 00 00 00 65 00 00 00 7D 00 00 01 77 00 FA 00 09 10 05 11 09 1E 0F 02";

class SerialServed : public BadInputTest {
 protected:
  // Every export, over the serial port `com`, with `ip` as its address and
  // `scale_no` as its scale number, does its whole work; every frame carries
  // the low byte of the scale number as its station. The upload writes its
  // lines with an empty last field, where a TCP/IP upload has the address.
  void ExpectEveryExportServed(int32_t com, int32_t scale_no, const char* ip) {
    const std::string uploads = WriteFile(std::string(kSale) + "\n" + kSale + "\n", "uploads.txt");
    std::vector<std::string> sim_args = FullScale();
    sim_args.insert(sim_args.end(), {"--upload", uploads});
    SimProcess sim = SimProcess::Serial(com, sim_args);
    const std::string station = Station(static_cast<uint8_t>(scale_no & 0xFF));
    for (const Export& e : Exports()) {
      SCOPED_TRACE(e.name);
      const std::size_t mark = sim.LogLines().size();
      const std::string file = e.reads_file ? WriteFile(LineWith(e, "AB") + "\r\n") : "";
      Args args;
      args.port_no = com;
      args.scale_no = scale_no;
      args.ip = ip;
      args.file = e.reads_file ? file.c_str() : nullptr;
      int32_t expected = 0;
      if (e.reads_file) expected = e.table_size != 0 ? e.table_size : 1;
      if (e.command == sim::CmdUpload) expected = 2;  // the two sale records
      EXPECT_EQ(Run(e, args), expected) << ::testing::PrintToString(ui.Messages());
      const std::vector<std::string> frames = LogFrom(sim, mark);
      ASSERT_FALSE(frames.empty());
      for (const std::string& frame : frames) {
        EXPECT_EQ(frame.substr(6, 5), station + " " + station) << frame;
      }
      EXPECT_EQ(frames.back().substr(12, 2), Station(e.command)) << "the transfer was not made";
      if (e.command == sim::CmdUpload) {
        std::ifstream output(platform::ExecutableFolder() + "Record.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(output, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u);
        for (const std::string& line : lines) {
          ASSERT_GE(line.size(), 2u);
          EXPECT_EQ(line.substr(line.size() - 2), ",\r") << line;
        }
      }
    }
  }
};

// IP is read only over TCP/IP: a null or empty address does not matter on a
// serial link.
TEST_F(SerialServed, NullOrEmptyAddressOverTheSerialLink) {
  ExpectEveryExportServed(5, 2, nullptr);
  ExpectEveryExportServed(6, 3, "");
}

// The 32-bit limits of PortNo name the ports COM2147483647 and COM-2147483648,
// which work like any other; ScaleNo at its limits gives the station bytes FF
// and 00.
TEST_F(SerialServed, PortAndScaleNumbersAtTheLimits) {
  ExpectEveryExportServed(INT32_MAX, INT32_MAX, "127.13.1.1");
  ExpectEveryExportServed(INT32_MIN, INT32_MIN, "127.13.1.2");
}

}  // namespace
}  // namespace nvx::badinput
