// The rest of the host's world on Linux: the clock, paths, files, texts, the
// local time and the x87 control word.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/backend.h"
#include "platform/posix/posix.h"

namespace nvx::platform::backend {

uint32_t TickCount() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps like a 32-bit tick counter
}

std::string ExecutableFolder() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);  // the path may have been cut: try again
  }
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool TruncateFile(const std::string& path, uint64_t size) {
  int r = 0;
  do {
    r = ::truncate(path.c_str(), static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

PathInfo InspectPath(const std::string& path) {
  PathInfo info;
  info.kind = PathKind::kOther;
  if (path.find('\0') != std::string::npos) return info;
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (S_ISREG(target.st_mode)) {
      info.kind = PathKind::kRegularFile;
      info.size = static_cast<uint64_t>(target.st_size);
    }
    return info;
  }
  // Nothing there, unless a link that leads nowhere is.
  struct stat entry {};
  if (errno == ENOENT && ::lstat(path.c_str(), &entry) != 0 && errno == ENOENT) {
    info.kind = PathKind::kMissing;
  }
  return info;
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  if (path.find('\0') != std::string::npos) return false;
  // O_NONBLOCK: a FIFO without reader fails at once instead of holding the call.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  posix::UniqueFd file(fd);
  if (!file.valid()) return false;
  // A FIFO with a reader, a device, a terminal: none of them keeps the lines.
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::close(file.Release()) == 0;
}

// Linux file names and texts are UTF-8 already.
std::string HostTextToUtf8(const std::string& text) { return text; }

std::tm LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

void SetFpuControlWord(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

uint16_t GetFpuControlWord() {
  uint16_t word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

#else

// No x87 unit: the word is only kept, per thread like the real one, so that
// the reader gives back what was written.
namespace {
thread_local uint16_t fpu_control_word = 0x037F;
}

void SetFpuControlWord(uint16_t word) { fpu_control_word = word; }

uint16_t GetFpuControlWord() { return fpu_control_word; }

#endif

}  // namespace nvx::platform::backend
