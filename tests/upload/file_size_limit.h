// A limit on the size of this process's files, for the tests of writes that fail.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace nvx::test::upload {

// Lets this process's writes fail past `bytes` in any file (EFBIG, the signal
// ignored) until Lift or the end of the object; made without bytes, it sets no
// limit until Set. A simulator already running is not touched.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  explicit FileSizeLimit(rlim_t bytes) : FileSizeLimit() { Set(bytes); }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  void Set(rlim_t bytes) {
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  void Lift() { ::setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace nvx::test::upload
