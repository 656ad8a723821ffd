// A host text file in the test's temporary folder, removed with the object.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace nvx::testing_plu {

class HostFile {
 public:
  explicit HostFile(const std::string& bytes, const std::string& tag = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ =
        ::testing::TempDir() + "plu_" + info->test_suite_name() + "_" + info->name() + tag + ".txt";
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~HostFile() { std::remove(path_.c_str()); }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// `count` lines whose first field counts from 1; `rest` follows a comma.
inline std::string NumberedLines(int count, const std::string& rest) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "," + rest + "\r\n";
  return text;
}

}  // namespace nvx::testing_plu
