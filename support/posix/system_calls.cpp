// The real system calls behind the table.
#include "support/posix/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace support::posix {

const SystemCalls& RealSystemCalls() {
  static const SystemCalls calls = {
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::close,
      ::pread,
      ::pwrite,
      ::fstat,
      ::lstat,
      ::stat,
      ::ftruncate,
      ::fsync,
      ::rename,
      ::unlink,
      // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
      [](pid_t pid, unsigned flags) {
        return static_cast<int>(syscall(SYS_pidfd_open, pid, flags));
      },
      ::opendir,
      ::readdir,
      ::closedir,
      ::linkat,
      ::fchmod,
      ::fchown,
      ::flock,
      ::readlink,
      ::fallocate,
      ::write,
      ::mkdir,
      ::unlinkat,
  };
  return calls;
}

SystemCalls& System() {
  static SystemCalls calls = RealSystemCalls();
  return calls;
}

}  // namespace support::posix
