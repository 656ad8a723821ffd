// Any of the seventeen exports called by its name, as a host calls it, in a
// test program linked with the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export_list.h"

namespace nvx::test {

// The host's arguments by the parameter they go to; an export takes those it has.
struct HostArgs {
  int32_t reserved = 0;
  int32_t scale_no = 1;
  const char* ip = nullptr;
  const char* file = nullptr;
  int32_t port_no = 0;
  int32_t separator = ',';
  int32_t show_msg = 1;
  int32_t query_version = 1;
  int32_t password = 1234;
};

// The export of that name; throws std::invalid_argument when there is none.
const exports::Export& ExportNamed(const std::string& name);

// Calls the export named `name` with the arguments its parameters take from `args`.
int32_t CallExport(const std::string& name, const HostArgs& args);

// Throws std::logic_error unless `names` holds every export of the list once.
void ExpectEveryExportOnce(const std::vector<std::string>& names);

// A test's own rows about the exports (each with its `name`), checked to speak
// of every export once.
template <typename Row>
std::vector<Row> EveryExportOnce(std::vector<Row> rows) {
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row.name);
  ExpectEveryExportOnce(names);
  return rows;
}

}  // namespace nvx::test
