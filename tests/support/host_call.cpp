/*
 * Calls a library function by its export name, so tests can drive the exports from tables.
 * CallExport finds the entry in the export list, builds one argument for each parameter by that
 * parameter's name, then passes shape, function pointer and argument array to exports::Call. A
 * name with no match at any step throws std::invalid_argument before the export runs.
 */
#include "host_call.h"

#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace nvx::test {
namespace {

// The export's own function; the cast to its shape's type checks the list
// against the declaration in norvatelix.h.
exports::AnyFunction FunctionOf(const exports::Export& e) {
#define NVX_EXPORT_FUNCTION(function, shape)                                                     \
  if (std::string_view(e.name) == #function) {                                                   \
    return reinterpret_cast<exports::AnyFunction>(static_cast<exports::shape##Fn>(&::function)); \
  }
  NVX_EXPORT_LIST(NVX_EXPORT_FUNCTION)
#undef NVX_EXPORT_FUNCTION
  throw std::invalid_argument(std::string("no function for ") + e.name);
}

exports::Argument ArgumentFor(const exports::Parameter& p, const HostArgs& a) {
  const std::string_view name = p.name;
  if (name == "Reserved") return {a.reserved};
  if (name == "ScaleNo") return {a.scale_no};
  // Pointers go in the second member, with the number before them set to 0; the integer parameters
  // fill only the first.
  if (name == "IP") return {0, a.ip};
  if (name == "FileName") return {0, a.file};
  if (name == "PortNo") return {a.port_no};
  if (name == "Separator") return {a.separator};
  if (name == "ShowMsg") return {a.show_msg};
  if (name == "QueryVersion") return {a.query_version};
  if (name == "Password") return {a.password};
  throw std::invalid_argument(std::string("no argument for ") + p.name);
}

}  // namespace

const exports::Export& ExportNamed(const std::string& name) {
  const exports::Export* e = exports::FindExport(name.c_str());
  if (e == nullptr) throw std::invalid_argument("no export " + name);
  return *e;
}

void ExpectEveryExportOnce(const std::vector<std::string>& names) {
  std::set<std::string> listed;
  for (const exports::Export& e : exports::kExports) listed.insert(e.name);
  const std::set<std::string> given(names.begin(), names.end());
  // The set hides duplicates, so the sizes are compared too: A, A, B against A, B gives equal sets
  // but 3 names for 2 exports.
  if (given != listed || names.size() != listed.size()) {
    throw std::logic_error("a table of the exports does not name each export once");
  }
}

int32_t CallExport(const std::string& name, const HostArgs& args) {
  const exports::Export& e = ExportNamed(name);
  std::vector<exports::Argument> arguments;
  for (const exports::Parameter& p : e.parameters) arguments.push_back(ArgumentFor(p, args));
  // FunctionOf erases the pointer's type, so the shape must come from the same entry.
  return exports::Call(e.shape, FunctionOf(e), arguments.data());
}

}  // namespace nvx::test
