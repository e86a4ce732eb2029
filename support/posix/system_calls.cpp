// The real system calls behind the table.
#include "support/posix/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace support::posix {

namespace {

// The resource numbers as glibc's own type names them.
using Resource = decltype(RLIMIT_FSIZE);

}  // namespace

// Gives one constant table of plain function pointers, built on the first call and shared by later
// ones; System() starts as a copy of it. Most entries point straight at the library function.
// open, openat, fcntl and prctl take variable arguments, so their type does not match a pointer
// with a fixed list, and a lambda passes the arguments on. Such a lambda must capture nothing, or
// it would not convert to a function pointer.
const SystemCalls& RealSystemCalls() {
  // Designated initializers must stand in the order in which the struct declares its fields. A
  // field left out here would still compile but be null, and calling it would crash.
  static const SystemCalls calls = {
      .Open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .OpenAt = [](int directory, const char* path, int flags,
                   mode_t mode) { return ::openat(directory, path, flags, mode); },
      .Close = ::close,
      .CloseRange = ::close_range,
      .Read = ::read,
      .PRead = ::pread,
      .Write = ::write,
      .PWrite = ::pwrite,
      .LSeek = ::lseek,
      .FStat = ::fstat,
      .LStat = ::lstat,
      .Stat = ::stat,
      .FStatAt = ::fstatat,
      .FTruncate = ::ftruncate,
      .FSync = ::fsync,
      .FAllocate = ::fallocate,
      .FChmod = ::fchmod,
      .FChmodAt = ::fchmodat,
      .FChown = ::fchown,
      .FLock = ::flock,
      .FCntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
      .Dup2 = ::dup2,
      .Dup3 = ::dup3,
      .Pipe2 = ::pipe2,
      .IsATty = ::isatty,
      .Poll = ::poll,
      .Rename = ::rename,
      .Unlink = ::unlink,
      .UnlinkAt = ::unlinkat,
      .LinkAt = ::linkat,
      .SymLink = ::symlink,
      .ReadLink = ::readlink,
      .ReadLinkAt = ::readlinkat,
      .MakeDirectory = ::mkdir,
      .MakeDirectoryAt = ::mkdirat,
      .RemoveDirectory = ::rmdir,
      .OpenDirectory = ::opendir,
      .ReadDirectory = ::readdir,
      .CloseDirectory = ::closedir,
      .GetDents64 = ::getdents64,
      .GetCwd = ::getcwd,
      .ChDir = ::chdir,
      .FChDir = ::fchdir,
      .Access = ::access,
      .UMask = ::umask,
      .Fork = ::fork,
      .Execve = ::execve,
      .ExecveAt = ::execveat,
      .WaitPid = ::waitpid,
      .WaitId = ::waitid,
      .Kill = ::kill,
      // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
      .PidfdOpen =
          [](pid_t pid, unsigned flags) {
            // syscall() returns long and sets errno on failure, so the narrowed result is a
            // descriptor or -1, as with the other entries.
            return static_cast<int>(syscall(SYS_pidfd_open, pid, flags));
          },
      .GetPid = ::getpid,
      .GetPPid = ::getppid,
      .GetEUid = ::geteuid,
      .SetSid = ::setsid,
      .SetPGid = ::setpgid,
      .PrCtl = [](int option, unsigned long argument) { return ::prctl(option, argument); },
      .GetRLimit = [](int resource,
                      struct rlimit* limit) { return ::getrlimit(Resource(resource), limit); },
      .SetRLimit =
          [](int resource, const struct rlimit* limit) {
            // The table takes a plain int, which C++ does not convert to an enumeration by itself,
            // hence the cast.
            return ::setrlimit(Resource(resource), limit);
          },
      .SchedGetCpu = ::sched_getcpu,
      .SchedGetAffinity = ::sched_getaffinity,
      .SchedSetAffinity = ::sched_setaffinity,
      .SysConf = ::sysconf,
      .SigAction = ::sigaction,
      .SigProcMask = ::sigprocmask,
      .SocketPair = ::socketpair,
      .SendMsg = ::sendmsg,
      .RecvMsg = ::recvmsg,
      .Shutdown = ::shutdown,
      .GetRandom = ::getrandom,
      .ClockGetTime = ::clock_gettime,
  };
  return calls;
}

// The reference is writable and the table is shared by the whole process: an entry assigned
// through it holds for every later call until it is put back. No lock guards it, so replace
// entries only while no other thread uses the table.
SystemCalls& System() {
  static SystemCalls calls = RealSystemCalls();
  return calls;
}

}  // namespace support::posix
