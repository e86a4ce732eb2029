// The system calls of the POSIX layer, as one table: a test or a fuzz target replaces entries (a
// full disk, a missing pidfd, a file held in memory, a removal that fails half-way), one by name
// or the whole table, and puts the real ones back. Every system call of support/posix/ goes
// through System() but vfork, which returns twice in one address space and so is called by name
// where the compiler sees it, and _exit and exit, which end the process and cannot fail.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

#include <type_traits>

namespace support::posix {

struct SystemCalls {
  // Files and descriptors.
  int (*Open)(const char* path, int flags, mode_t mode);
  int (*OpenAt)(int directory, const char* path, int flags, mode_t mode);
  int (*Close)(int fd);
  int (*CloseRange)(unsigned first, unsigned last, int flags);
  ssize_t (*Read)(int fd, void* buffer, size_t count);
  ssize_t (*PRead)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*Write)(int fd, const void* buffer, size_t count);
  ssize_t (*PWrite)(int fd, const void* buffer, size_t count, off_t offset);
  off_t (*LSeek)(int fd, off_t offset, int whence);
  int (*FStat)(int fd, struct stat* status);
  int (*LStat)(const char* path, struct stat* status);
  int (*Stat)(const char* path, struct stat* status);
  int (*FStatAt)(int directory, const char* name, struct stat* status, int flags);
  int (*FTruncate)(int fd, off_t length);
  int (*FSync)(int fd);
  int (*FAllocate)(int fd, int mode, off_t offset, off_t length);
  int (*FChmod)(int fd, mode_t mode);
  int (*FChmodAt)(int directory, const char* name, mode_t mode, int flags);
  int (*FChown)(int fd, uid_t owner, gid_t group);
  int (*FLock)(int fd, int operation);
  int (*FCntl)(int fd, int command, int argument);
  int (*Dup2)(int from, int to);
  int (*Dup3)(int from, int to, int flags);
  int (*Pipe2)(int ends[2], int flags);
  int (*IsATty)(int fd);
  int (*Poll)(struct pollfd* fds, nfds_t count, int milliseconds);
  // Names and directories.
  int (*Rename)(const char* from, const char* to);
  int (*Unlink)(const char* path);
  int (*UnlinkAt)(int directory, const char* name, int flags);
  int (*LinkAt)(int from_directory, const char* from, int to_directory, const char* to, int flags);
  int (*SymLink)(const char* target, const char* link);
  ssize_t (*ReadLink)(const char* path, char* buffer, size_t size);
  ssize_t (*ReadLinkAt)(int directory, const char* name, char* buffer, size_t size);
  int (*MakeDirectory)(const char* path, mode_t mode);
  int (*MakeDirectoryAt)(int directory, const char* name, mode_t mode);
  int (*RemoveDirectory)(const char* path);
  DIR* (*OpenDirectory)(const char* path);
  struct dirent* (*ReadDirectory)(DIR* directory);
  int (*CloseDirectory)(DIR* directory);
  ssize_t (*GetDents64)(int fd, void* buffer, size_t size);
  char* (*GetCwd)(char* buffer, size_t size);
  int (*ChDir)(const char* path);
  int (*FChDir)(int fd);
  int (*Access)(const char* path, int mode);
  mode_t (*UMask)(mode_t mask);
  // Processes.
  pid_t (*Fork)();
  int (*Execve)(const char* path, char* const arguments[], char* const environment[]);
  int (*ExecveAt)(int directory, const char* path, char* const arguments[],
                  char* const environment[], int flags);
  pid_t (*WaitPid)(pid_t pid, int* status, int options);
  int (*WaitId)(idtype_t type, id_t id, siginfo_t* info, int options);
  int (*Kill)(pid_t pid, int signal_number);
  int (*PidfdOpen)(pid_t pid, unsigned flags);
  pid_t (*GetPid)();
  pid_t (*GetPPid)();
  uid_t (*GetEUid)();
  pid_t (*SetSid)();
  int (*SetPGid)(pid_t pid, pid_t group);
  int (*PrCtl)(int option, unsigned long argument);
  int (*GetRLimit)(int resource, struct rlimit* limit);
  int (*SetRLimit)(int resource, const struct rlimit* limit);
  int (*SchedGetCpu)();
  int (*SchedGetAffinity)(pid_t pid, size_t size, cpu_set_t* set);
  int (*SchedSetAffinity)(pid_t pid, size_t size, const cpu_set_t* set);
  long (*SysConf)(int name);
  // Signals.
  int (*SigAction)(int signal_number, const struct sigaction* action, struct sigaction* old);
  int (*SigProcMask)(int how, const sigset_t* set, sigset_t* old);
  // Sockets, between the run and the guardian of its children.
  int (*SocketPair)(int domain, int type, int protocol, int ends[2]);
  ssize_t (*SendMsg)(int socket, const struct msghdr* message, int flags);
  ssize_t (*RecvMsg)(int socket, struct msghdr* message, int flags);
  int (*Shutdown)(int socket, int how);
  // Randomness and time.
  ssize_t (*GetRandom)(void* buffer, size_t count, unsigned flags);
  int (*ClockGetTime)(clockid_t clock, struct timespec* time);
};

// The calls in use. The guardian of the children, a forked process, keeps the table that was in
// use when it started (support::EndChildPrograms ends it, and the next need starts one anew);
// a child from vfork to exec uses the guardian's.
SystemCalls& System();
// The system's own calls.
const SystemCalls& RealSystemCalls();

// Replaces the calls in use while alive; the table before it comes back at the end.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(const SystemCalls& replacement) : saved_(System()) {
    System() = replacement;
  }
  ~ScopedSystemCalls() { System() = saved_; }
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  SystemCalls saved_;
};

// Replaces the one call `entry` of the table in use while alive, as in
// `ScopedSystemCall fail(&SystemCalls::FTruncate, TruncateFails);`; the call before it comes back
// at the end, whatever else changed meanwhile.
template <typename Call>
class ScopedSystemCall {
 public:
  ScopedSystemCall(Call SystemCalls::*entry, std::type_identity_t<Call> replacement)
      : entry_(entry), saved_(System().*entry) {
    System().*entry = replacement;
  }
  ~ScopedSystemCall() { System().*entry_ = saved_; }
  ScopedSystemCall(const ScopedSystemCall&) = delete;
  ScopedSystemCall& operator=(const ScopedSystemCall&) = delete;

 private:
  Call SystemCalls::*entry_;
  Call saved_;
};

}  // namespace support::posix
