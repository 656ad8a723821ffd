// Host text files for the PLU tests.
#pragma once

#include <string>

#include "record_files.h"

namespace nvx::testing_plu {

using test::HostFile;

// `count` lines whose first field counts from 1; `rest` follows a comma.
inline std::string NumberedLines(int count, const std::string& rest) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "," + rest + "\r\n";
  return text;
}

}  // namespace nvx::testing_plu
