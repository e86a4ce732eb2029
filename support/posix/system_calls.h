// The system calls of the POSIX layer whose failures matter, as one table: a test or a fuzz
// target replaces entries (a full disk, a missing pidfd, a file held in memory) and puts the
// real ones back. Every file of the layer calls through System().
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace support::posix {

struct SystemCalls {
  int (*Open)(const char* path, int flags, mode_t mode);
  int (*Close)(int fd);
  ssize_t (*PRead)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*PWrite)(int fd, const void* buffer, size_t count, off_t offset);
  int (*FStat)(int fd, struct stat* status);
  int (*LStat)(const char* path, struct stat* status);
  int (*Stat)(const char* path, struct stat* status);
  int (*FTruncate)(int fd, off_t length);
  int (*FSync)(int fd);
  int (*Rename)(const char* from, const char* to);
  int (*Unlink)(const char* path);
  int (*PidfdOpen)(pid_t pid, unsigned flags);
  DIR* (*OpenDirectory)(const char* path);
  struct dirent* (*ReadDirectory)(DIR* directory);
  int (*CloseDirectory)(DIR* directory);
  int (*LinkAt)(int from_directory, const char* from, int to_directory, const char* to, int flags);
  int (*FChmod)(int fd, mode_t mode);
  int (*FChown)(int fd, uid_t owner, gid_t group);
  int (*FLock)(int fd, int operation);
  ssize_t (*ReadLink)(const char* path, char* buffer, size_t size);
  int (*FAllocate)(int fd, int mode, off_t offset, off_t length);
  ssize_t (*Write)(int fd, const void* buffer, size_t count);
  // The private directory's making and removal; they run in the guardian of the run's children,
  // which takes the table in use when it starts (support::EndChildPrograms starts over).
  int (*MakeDirectory)(const char* path, mode_t mode);
  int (*UnlinkAt)(int directory, const char* name, int flags);
};

// The calls in use.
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

}  // namespace support::posix
