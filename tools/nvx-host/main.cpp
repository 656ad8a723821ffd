// nvx-host: an example host program. It loads the Norvatelix library at run
// time, calls one export by name with the arguments of its command line, and
// prints the result code.
//
//   nvx-host [--library PATH] [--show-fpu] EXPORT ARG...
//
// Numbers are decimal (a leading '-' allowed) or hexadecimal after 0x, from
// -2147483648 to 4294967295 (taken modulo 2^32). A Separator may also be given
// as one character that is not a digit, e.g. `,` or `;`, which passes its byte
// value; a digit such as `5` is the number 5 (pass 53 for the character '5').
// IP and FileName pass as texts. Exit status 0 after a call, 2 on a usage error,
// an unknown or missing export, or a library that does not load.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "export_list.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

using nvx::exports::Export;
using nvx::exports::Kind;
using nvx::exports::Parameter;

using nvx::exports::Argument;

// One argument of the command line, converted for its parameter; a text points
// into the command line, which lasts until main returns.
bool ParseArgument(const Parameter& parameter, const char* text, Argument& out) {
  if (parameter.kind == Kind::kText) {
    out.text = text;
    return true;
  }
  return nvx::exports::ParseNumberArgument(parameter, text, out.number);
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: nvx-host [--library PATH] [--show-fpu] EXPORT ARG...\n"
               "Calls one export of the library and prints its result code.\n"
               "Separator: a number or one non-digit character such as ','.\n"
               "Exports:\n");
  for (const Export& e : nvx::exports::kExports) {
    std::fprintf(to, "  %s", e.name);
    for (const Parameter& p : e.parameters) std::fprintf(to, " %s", p.name);
    std::fprintf(to, "\n");
  }
}

int UsageError(const std::string& why) {
  std::fprintf(stderr, "nvx-host: %s (nvx-host --help lists the exports)\n", why.c_str());
  return 2;
}

std::string HostFolder() {
#ifdef _WIN32
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      const std::string path(buffer.data(), n);
      const std::size_t slash = path.find_last_of("\\/");
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
#endif
}

// The loaded library; unloaded when the host is done with it.
class Library {
 public:
  explicit Library(const std::string& path) {
#ifdef _WIN32
    handle_ = LoadLibraryA(path.c_str());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~Library() {
    if (handle_ == nullptr) return;
#ifdef _WIN32
    FreeLibrary(handle_);
#else
    dlclose(handle_);
#endif
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  static std::string LastError() {
#ifdef _WIN32
    return "error " + std::to_string(GetLastError());
#else
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
#endif
  }

  // The export, or null when the library lacks it.
  nvx::exports::AnyFunction Find(const char* name) const {
#ifdef _WIN32
    return reinterpret_cast<nvx::exports::AnyFunction>(GetProcAddress(handle_, name));
#else
    return reinterpret_cast<nvx::exports::AnyFunction>(dlsym(handle_, name));
#endif
  }

 private:
#ifdef _WIN32
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
};

// The x87 control word of this thread, as the library left it.
bool ReadFpuControlWord(uint16_t& word) {
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return true;
#else
  (void)word;
  return false;
#endif
}

// Calls the export; false when the library lacks it.
bool Call(const Library& library, const Export& e, const std::vector<Argument>& arguments,
          int32_t& result) {
  const nvx::exports::AnyFunction fn = library.Find(e.name);
  if (fn == nullptr) return false;
  result = nvx::exports::Call(e.shape, fn, arguments.data());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library_path;
  bool show_fpu = false;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string option = argv[i];
    if (option == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (option == "--show-fpu") {
      show_fpu = true;
    } else if (option == "--help") {
      PrintUsage(stdout);
      return 0;
    } else {
      return UsageError("unknown option or missing value: " + option);
    }
  }
  if (i >= argc) return UsageError("no export named");

  const std::string name = argv[i++];
  const Export* chosen = nvx::exports::FindExport(name.c_str());
  if (chosen == nullptr) return UsageError("no such export: " + name);

  const std::span<const Parameter> parameters = chosen->parameters;
  const std::size_t given = static_cast<std::size_t>(argc - i);
  if (given != parameters.size()) {
    return UsageError(name + " takes " + std::to_string(parameters.size()) + " arguments, " +
                      std::to_string(given) + " given");
  }
  std::vector<Argument> arguments(given);
  for (std::size_t k = 0; k < given; ++k) {
    if (!ParseArgument(parameters[k], argv[i + static_cast<int>(k)], arguments[k])) {
      return UsageError(std::string("bad value for ") + parameters[k].name + ": " +
                        argv[i + static_cast<int>(k)]);
    }
  }

  if (library_path.empty()) {
#ifdef _WIN32
    library_path = HostFolder() + "Norvatelix.dll";
#else
    library_path = HostFolder() + "libnorvatelix.so";
#endif
  }
  const Library library(library_path);
  if (!library.loaded()) {
    std::fprintf(stderr, "nvx-host: cannot load %s: %s\n", library_path.c_str(),
                 Library::LastError().c_str());
    return 2;
  }

  int32_t result = 0;
  if (!Call(library, *chosen, arguments, result)) {
    std::fprintf(stderr, "nvx-host: %s has no export %s\n", library_path.c_str(), name.c_str());
    return 2;
  }
  std::printf("%d\n", static_cast<int>(result));
  if (show_fpu) {
    uint16_t word = 0;
    if (ReadFpuControlWord(word)) {
      std::printf("fpu 0x%04x\n", static_cast<unsigned>(word));
    } else {
      std::printf("fpu unknown\n");
    }
  }
  std::fflush(stdout);
  return 0;
}
