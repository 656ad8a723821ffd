// Clock, files, texts and the x87 control word on Windows.
#include <vector>

#include "platform/backend.h"
#include "platform/win32/win32.h"

// Supplies text conversion, path checks, file changes, the local time and the x87 control word.
// Text changes code page by way of UTF-16, and the host program's path stays UTF-16 until its
// folder has been cut off. The functions that take a path pass it on as ANSI and refuse one with
// an embedded zero. Nothing is kept between calls here except the control word, which belongs to
// the calling thread.
extern "C" IMAGE_DOS_HEADER __ImageBase;  // the linker's name for this module's base

namespace nvx::platform {
namespace win32 {

// The first call measures and the second fills. The length is passed explicitly, so embedded zeros
// survive and no terminator is counted. Empty text returns early because the API treats a length
// of 0 as an error.
std::wstring CodePageToWide(const std::string& text, UINT code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::wstring Utf8ToWide(const std::string& text) { return CodePageToWide(text, CP_UTF8); }

// Measures, then fills, like CodePageToWide. Characters that the code page lacks are replaced, so
// an ANSI result may not convert back to the same text.
std::string WideToCodePage(const std::wstring& wide, UINT code_page) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n =
      ::WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(code_page, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

std::wstring HostExecutablePath() {
  // The path may be longer than MAX_PATH; grow until it fits.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A truncated path returns the buffer size itself, so only a smaller count is complete: a path
    // of 300 characters fills 260, then fits after doubling to 520.
    if (n < path.size()) return std::wstring(path.data(), n);
    path.resize(path.size() * 2);
  }
}

// A module's handle is its load address; in a DLL, GetModuleHandle(nullptr) would give the host
// program's instead.
HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

}  // namespace win32

namespace backend {

// Wraps to 0 after about 49.7 days. Unsigned subtraction still gives the elapsed time: from
// 0xFFFFFFF0 to 0x10 is 32 ms.
uint32_t TickCount() { return ::GetTickCount(); }

std::string ExecutableFolder() {
  // Cut in UTF-16: in an ANSI path a backslash byte may be the second byte of a
  // double-byte character (乗 is 0x81 0x5C in code page 936).
  const std::wstring path = win32::HostExecutablePath();
  const std::size_t slash = path.find_last_of(L"\\/");
  // Also covers the empty path of a failed lookup. Otherwise the separator is kept, so
  // "C:\App\host.exe" gives "C:\App\".
  if (slash == std::wstring::npos) return {};
  // The library's file names are ANSI.
  return win32::WideToCodePage(path.substr(0, slash + 1), CP_ACP);
}

bool FileExists(const std::string& path) {
  // c_str() would end at an embedded zero, and a shorter name would be tested.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Never creates the file. A size beyond the current end extends it instead of cutting.
bool TruncateFile(const std::string& path, uint64_t size) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  win32::UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get());
}

namespace {

// Whether an open handle is a regular file: on a disk, not a folder.
bool IsRegularFile(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  // The type test turns away devices and pipes; the attributes are read only after the second call
  // has filled info.
  return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

PathInfo InspectPath(const std::string& path) {
  PathInfo info;
  info.kind = PathKind::kOther;
  if (path.find('\0') != std::string::npos) return info;
  // This looks at the entry itself without following a link, so a link whose target is gone ends
  // as kOther, not kMissing.
  if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      info.kind = PathKind::kMissing;
    }
    return info;
  }
  // The entry is there; what it leads to decides. No access is asked for, so
  // another program's open of the file does not stand in the way.
  win32::UniqueHandle file(
      ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION details;
  if (file.valid() && IsRegularFile(file.get(), details)) {
    info.kind = PathKind::kRegularFile;
    // Widened before the shift, which would be undefined on 32 bits: high 1 and low 5 give
    // 4294967301.
    info.size = (static_cast<uint64_t>(details.nFileSizeHigh) << 32) | details.nFileSizeLow;
  }
  return info;
}

// Creates a missing file, even for empty bytes. With append access alone, each write lands at the
// current end of the file. A failure midway leaves the bytes already written.
bool AppendToFile(const std::string& path, const std::string& bytes) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  win32::UniqueHandle file(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION details;
  if (!file.valid() || !IsRegularFile(file.get(), details)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(bytes.size() - done);
    // A write that succeeds with no progress would otherwise loop forever.
    if (!::WriteFile(file.get(), bytes.data() + done, size, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  // Closed by hand so that a failing close is reported; Release keeps the destructor from closing
  // the handle again.
  return ::CloseHandle(file.Release()) != 0;
}

std::string HostTextToUtf8(const std::string& text) {
  return win32::WideToCodePage(win32::CodePageToWide(text, CP_ACP), CP_UTF8);
}

std::tm LocalTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int year = now.wYear;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = now.wMonth - 1;
  tm.tm_mday = now.wDay;
  tm.tm_hour = now.wHour;
  tm.tm_min = now.wMinute;
  tm.tm_sec = now.wSecond;
  tm.tm_wday = now.wDayOfWeek;
  // Counts from 0: 1 March is 59 + 1 - 1 = 59, or 60 in a leap year.
  tm.tm_yday = kDaysBefore[tm.tm_mon] + now.wDay - 1 + (leap && now.wMonth > 2 ? 1 : 0);
  // Negative means unknown, which leaves mktime to work out daylight saving.
  tm.tm_isdst = -1;
  return tm;
}

#if !defined(__i386__) && !defined(__x86_64__)
#error "the Windows backend sets the x87 control word and needs an x86 target"
#endif

// Sets x87 rounding, precision and exception masks; SSE arithmetic follows its own register.
void SetFpuControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

uint16_t GetFpuControlWord() {
  uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

}  // namespace backend
}  // namespace nvx::platform
