// A file replaced whole: the new content written to a new file beside it, flushed, and renamed
// over the old name, so that the old content stays until the new one is complete on the disk.
// Each change holds the file's lock from the read to the rename; a stream is written as one.
// The new content is given, the old one's with bytes appended, or made from the old one.
#include "support/replace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "support/console.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/names.h"
#include "support/posix/descriptor.h"
#include "support/posix/error_numbers.h"
#include "support/posix/files/followed_links.h"
#include "support/posix/files/replace_steps.h"
#include "support/posix/files/text_marks.h"
#include "support/posix/processes/end_signals.h"
#include "support/posix/retry.h"

namespace support {

using posix::Attempt;
using posix::Descriptor;
using posix::kAppendTail;
using posix::kEndOfData;
using posix::kOpenFlags;
using posix::RaiseSystemError;
using posix::RetryOnInterrupt;
using posix::System;
using posix::Target;
using posix::TryBeside;

namespace {

// Each try lost means another run changed the file first; so many in a row means a fault.
constexpr int kMostTries = 100;
constexpr int kLongestPauseMs = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` names the file whose status is `status`.
bool Names(const std::string& path, const struct stat& status) {
  struct stat named;
  return System().Stat(path.c_str(), &named) == 0 && SameFile(named, status);
}

// The path of the file open at `fd` as the kernel knows it; else, without /proc, where the links
// at `path` lead. Empty when neither names that file any more (another run renamed over it).
std::string NameOfOpenFile(int fd, const struct stat& status, const std::string& path) {
  if (std::optional<std::string> name = posix::KernelName(fd); name && Names(*name, status)) {
    return *name;
  }
  posix::FollowedName followed = posix::FollowLinks(path);
  const Descriptor node(followed.fd);
  return Names(followed.path, status) ? followed.path : std::string();
}

// What one change of a description file asks for.
struct Change {
  std::string name;  // as the caller spelled it, for messages
  std::string host_path;
  std::string_view bytes;
  bool append = false;
  const Revision* revise = nullptr;  // else `bytes` are the content, or appended
  LockWait wait;

  std::string OpenAction() const {
    return "cannot open " + name + (append ? " for appending" : " for output");
  }
};

bool IsStream(const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
}

// What Reopen gives when the name now stands for another file than the one looked at.
constexpr int kAnotherFile = -2;

// The node that `where` (an O_PATH descriptor) stands for, opened with `flags`: through /proc,
// else by its name again. -1 with errno set, or kAnotherFile.
int Reopen(const Descriptor& where, const struct stat& status, const Change& change, int flags) {
  const std::string proc_path = posix::ProcPath(where.get());
  int fd = RetryOnInterrupt([&] { return System().Open(proc_path.c_str(), flags, 0); });
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = RetryOnInterrupt([&] { return System().Open(change.host_path.c_str(), flags, 0); });
  struct stat opened;
  if (fd >= 0 && (System().FStat(fd, &opened) != 0 || !SameFile(opened, status))) {
    System().Close(fd);
    return kAnotherFile;
  }
  return fd;
}

// A file opened for writing, and for reading where allowed; a stream for writing only.
int OpenForChange(const Descriptor& where, Target& target, const Change& change) {
  if (IsStream(target.status)) return Reopen(where, target.status, change, O_WRONLY | kOpenFlags);
  int fd = Reopen(where, target.status, change, O_RDWR | kOpenFlags);
  target.readable = fd >= 0;
  if (fd == -1 && (errno == EACCES || errno == EPERM)) {
    fd = Reopen(where, target.status, change, O_WRONLY | kOpenFlags);
  }
  return fd;
}

enum class Opening { kOpened, kMissing, kRaced };

// Opens what `change` names, its links followed under the rule of fs.protected_symlinks
// whatever the sysctl says (a link another user planted in a sticky directory is refused), first
// without opening it (O_PATH), so that a FIFO or a device is opened once, for writing. A missing
// file gets the path where it is to be made.
Opening OpenTarget(const Change& change, Target& target) {
  const posix::FollowedName followed = posix::FollowLinks(change.host_path);
  const Descriptor where(followed.fd);
  if (followed.error != 0) {
    RaiseSystemError(followed.error, Place::kOpenFile, change.host_path, change.OpenAction());
  }
  if (where.get() < 0) {
    target.path = followed.path;
    target.directory = posix::DirectoryOf(target.path);
    return Opening::kMissing;
  }
  if (System().FStat(where.get(), &target.status) != 0) {
    RaiseSystemError(errno, Place::kOpenFile, change.host_path, change.OpenAction());
  }
  const int fd = OpenForChange(where, target, change);
  if (fd == kAnotherFile) return Opening::kRaced;
  if (fd < 0) RaiseSystemError(errno, Place::kOpenFile, change.host_path, change.OpenAction());
  target.fd = fd;
  return Opening::kOpened;
}

// Waits for the exclusive flock of the file, the lock `flock FILE command` takes, in short
// sleeps that an end signal cuts short, saying so once the wait grows long. A file system that
// keeps no such locks is changed without one, and the sysop hears of it.
void Lock(const Target& target, const LockWait& wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  bool noticed = false;
  for (int pause = 1;; pause = std::min(2 * pause, kLongestPauseMs)) {
    if (System().FLock(target.fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      WarningLine("updesc: cannot lock " + target.name + ": " + std::strerror(errno) +
                  "; it is changed without the lock");
      return;
    }
    EndIfSignalled();
    const Clock::duration waited = Clock::now() - start;
    if (!noticed && waited >= wait.notice_after) {
      WarningLine("updesc: waiting for " + target.name + ": another program holds its lock");
      noticed = true;
    }
    if (wait.limit && waited >= *wait.limit) {
      const auto seconds = wait.limit->count();
      throw RunTimeError(kPermissionDenied, Place::kOpenFile,
                         "waited " + std::to_string(seconds) +
                             (seconds == 1 ? " second" : " seconds") + " for " + target.name +
                             ": another program holds its lock");
    }
    pollfd wake = {posix::EndSignalWakeDescriptor(), POLLIN, 0};
    System().Poll(&wake, 1, pause);
  }
}

// After the lock: whether the caller's name still leads to the locked file, which then gets the
// path it has now and its status as the lock holder left it. A name that is no link is the
// file's own path; through a link, the kernel says where the file is.
bool StillTheFile(const Change& change, Target& target) {
  if (System().FStat(target.fd, &target.status) != 0) {
    RaiseSystemError(errno, Place::kOpenFile, change.host_path, change.OpenAction());
  }
  struct stat named;
  if (System().LStat(change.host_path.c_str(), &named) != 0) return false;
  if (!S_ISLNK(named.st_mode)) {
    target.path = SameFile(named, target.status) ? change.host_path : std::string();
  } else if (Names(change.host_path, target.status)) {
    target.path = NameOfOpenFile(target.fd, target.status, change.host_path);
  }
  target.directory = posix::DirectoryOf(target.path);
  return !target.path.empty();
}

std::string ReadAll(int fd, const std::string& path) {
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = RetryOnInterrupt(
        [&] { return System().PRead(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size())); });
    if (got < 0) RaiseSystemError(errno, Place::kOpenFile, path, "cannot read " + path);
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// Where an append writes: after the old bytes up to AppendStart, on a line of its own, so a
// last line without its line end gets CR LF first.
struct AppendPoint {
  std::size_t start;
  std::string_view line_end;
};

AppendPoint AppendPointOf(std::string_view old) {
  const std::size_t start = AppendStart(old);
  const bool inside_a_line = start > 0 && old[start - 1] != '\n' && old[start - 1] != '\r';
  return {start, inside_a_line ? "\r\n" : ""};
}

// The revised content of a regular file, locked; nothing when it stays as it is.
std::optional<std::string> RevisedContent(const Change& change, const Target& target,
                                          std::optional<std::string>& old) {
  // A file that can be written but not read cannot be revised.
  if (!target.readable) {
    RaiseSystemError(EACCES, Place::kOpenFile, target.path, "cannot read " + target.name);
  }
  old = ReadAll(target.fd, target.path);
  std::string content = (*change.revise)(*old);
  if (content == *old) return std::nullopt;
  return content;
}

// The change of a regular file, locked: through a new file beside it, or in place where the
// directory takes none or the file cannot be read for an append.
void ChangeRegularFile(const Change& change, const Target& target) {
  if (change.append && !target.readable) {
    return posix::RewriteInPlace(target, target.status.st_size, change.bytes, std::nullopt);
  }
  std::optional<std::string> old;
  std::string content;
  std::size_t start = 0;
  if (change.revise != nullptr) {
    std::optional<std::string> revised = RevisedContent(change, target, old);
    if (!revised) return;
    content = std::move(*revised);
  } else if (change.append) {
    old = ReadAll(target.fd, target.path);
    const AppendPoint point = AppendPointOf(*old);
    start = point.start;
    content.reserve(start + point.line_end.size() + change.bytes.size());
    content.append(*old, 0, start).append(point.line_end).append(change.bytes);
  } else {
    content = change.bytes;
  }
  Attempt attempt = TryBeside(target, content, /*unnamed=*/true);
  if (attempt == Attempt::kNoName) attempt = TryBeside(target, content, /*unnamed=*/false);
  if (attempt != Attempt::kNoRoom) return;
  if (!old && target.readable) old = ReadAll(target.fd, target.path);
  posix::RewriteInPlace(target, static_cast<std::int64_t>(start),
                        std::string_view(content).substr(start), old);
}

// A missing file made whole at once; false when another run made it first.
bool MakeMissingFile(const Change& change, const Target& target) {
  const std::string revised = change.revise != nullptr ? (*change.revise)("") : std::string();
  const std::string_view content = change.revise != nullptr ? revised : change.bytes;
  Attempt attempt = TryBeside(target, content, /*unnamed=*/true);
  if (attempt == Attempt::kNoName) attempt = TryBeside(target, content, /*unnamed=*/false);
  return attempt != Attempt::kRaced;
}

// One try at the change; false when another run changed the file in between and it is to be
// tried again on what that run left.
bool TryChange(const Change& change) {
  Target target;
  target.name = change.name;
  const Opening opening = OpenTarget(change, target);
  if (opening == Opening::kRaced) return false;
  const Descriptor opened(target.fd);
  if (change.append && change.bytes.empty()) return true;
  if (opening == Opening::kMissing) return MakeMissingFile(change, target);
  if (IsStream(target.status)) {
    posix::WriteStream(target, change.revise != nullptr ? (*change.revise)("") : change.bytes);
    return true;
  }
  Lock(target, change.wait);
  if (!StillTheFile(change, target)) return false;
  ChangeRegularFile(change, target);
  return true;
}

void MakeChange(const Change& change) {
  for (int tries = 0; tries < kMostTries; ++tries) {
    if (TryChange(change)) return;
  }
  RaiseSystemError(EAGAIN, Place::kOpenFile, change.host_path, change.OpenAction());
}

}  // namespace

std::size_t AppendStart(std::string_view bytes) {
  const std::size_t tail = bytes.size() - std::min(bytes.size(), kAppendTail);
  const std::size_t mark = bytes.find(kEndOfData, tail);
  return mark == std::string_view::npos ? bytes.size() : mark;
}

void ReplaceFile(std::string_view name, std::string_view bytes, Replacement how,
                 const LockWait& wait) {
  Change change;
  change.wait = wait;
  change.name = name;
  change.host_path = HostPath(name);
  change.bytes = bytes;
  change.append = how == Replacement::kAppend;
  MakeChange(change);
}

void ReviseFile(std::string_view name, const Revision& revise, const LockWait& wait) {
  Change change;
  change.wait = wait;
  change.name = name;
  change.host_path = HostPath(name);
  change.revise = &revise;
  MakeChange(change);
}

}  // namespace support
