// A file replaced whole: the new content written to a new file beside it, flushed, and renamed
// over the old name, so that the old content stays until the new one is complete on the disk.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>

#include "support/os.h"
#include "support/posix/common.h"

namespace support {

using posix::kAppendTail;
using posix::kEndOfData;
using posix::kOpenFlags;
using posix::RaiseSystemError;
using posix::RetryOnInterrupt;
using posix::System;

namespace {

constexpr int kMostLinks = 40;
constexpr int kNameTries = 100;

// The file that `path` names once every link in the chain is followed; the end may be missing.
std::string FinalTarget(std::string path) {
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat status;
    if (System().LStat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : posix::DirectoryOf(path) + "/" + target;
  }
  return path;
}

// The file as it stands: open for writing when the run may write it, and readable when it
// may be read as well.
struct Existing {
  int fd = -1;
  bool readable = false;
  struct stat status {};
};

// Opening for writing without truncating decides, as the numbered files' open does; a missing
// file gives fd -1.
Existing OpenExisting(const std::string& path, const std::string& action) {
  Existing existing;
  existing.fd =
      RetryOnInterrupt([&] { return System().Open(path.c_str(), O_RDWR | kOpenFlags, 0); });
  existing.readable = existing.fd >= 0;
  if (existing.fd < 0 && (errno == EACCES || errno == EPERM)) {
    existing.fd =
        RetryOnInterrupt([&] { return System().Open(path.c_str(), O_WRONLY | kOpenFlags, 0); });
  }
  if (existing.fd < 0) {
    if (errno == ENOENT) return existing;
    RaiseSystemError(errno, Place::kOpenFile, path, action);
  }
  if (System().FStat(existing.fd, &existing.status) != 0) {
    const int error = errno;
    System().Close(existing.fd);
    RaiseSystemError(error, Place::kOpenFile, path, action);
  }
  return existing;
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

// Eight letters and digits that another run will not pick.
std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t noise = 0;
  if (getrandom(&noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    static std::uint64_t counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    noise = (static_cast<std::uint64_t>(now) ^ ++counter << 32) * 0x9E3779B97F4A7C15u ^
            static_cast<std::uint64_t>(getpid());
  }
  std::string letters;
  for (int i = 0; i < 8; ++i, noise /= sizeof kLetters - 1) {
    letters.push_back(kLetters[noise % (sizeof kLetters - 1)]);
  }
  return letters;
}

bool NoRoomForAFile(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// What a replacement needs to know about its target.
struct Target {
  std::string name;  // as the caller spelled it, for messages
  std::string path;
  std::string directory;
  Existing existing;
};

// The new file beside the old one. Unnamed while it is written where the file system allows
// (O_TMPFILE), so that a kill leaves nothing behind; it gets a name only to be renamed at once.
class NewFile {
 public:
  NewFile(const Target& target, bool unnamed) : target_(target), unnamed_(unnamed) {}
  ~NewFile() {
    if (fd_ >= 0) System().Close(fd_);
    if (!name_.empty()) System().Unlink(name_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // False (errno set) when no file can be made there.
  bool Make() {
    if (unnamed_) {
      fd_ = System().Open(target_.directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode());
      if (fd_ >= 0) return true;
      // EISDIR and EINVAL: the kernel or the file system knows no O_TMPFILE.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
      unnamed_ = false;
    }
    return MakeNamed();
  }

  int fd() const { return fd_; }
  bool unnamed() const { return unnamed_; }

  // A name for the unnamed file, through /proc; false (errno set) when that fails.
  bool Name() {
    const std::string proc_name = "/proc/self/fd/" + std::to_string(fd_);
    for (int tries = 0; tries < kNameTries; ++tries) {
      std::string name = NameInDirectory();
      if (System().LinkAt(AT_FDCWD, proc_name.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        name_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // Renames the named file over the target; false (errno set) when refused.
  bool Rename() {
    if (System().Rename(name_.c_str(), target_.path.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  // Owner-only until the old file's bits are copied; a new file as the umask says.
  mode_t Mode() const { return target_.existing.fd >= 0 ? S_IRUSR | S_IWUSR : 0666; }

  bool MakeNamed() {
    for (int tries = 0; tries < kNameTries; ++tries) {
      std::string name = NameInDirectory();
      fd_ = System().Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
                          Mode());
      if (fd_ >= 0) {
        name_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  std::string NameInDirectory() const { return target_.directory + "/.updesc-" + RandomLetters(); }

  const Target& target_;
  bool unnamed_;
  int fd_ = -1;
  std::string name_;
};

// Flushes a directory's entries to the disk; file systems that cannot are left as they are.
void SyncDirectory(const std::string& directory) {
  const int fd = System().Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  System().FSync(fd);
  System().Close(fd);
}

// The old file's owner and group where the run may give them, and its permission bits; a file
// system that keeps neither is no reason to fail.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (System().FChown(fd, old.st_uid, old.st_gid) != 0) {
    System().FChown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  System().FChmod(fd, old.st_mode & 07777);
}

enum class Attempt { kDone, kNoRoom, kNoName };

[[noreturn]] void RaiseWriteError(int error, const Target& target) {
  RaiseSystemError(error, Place::kWriteText, target.path, "cannot write " + target.name);
}

// Writes `content` to a new file and renames it over the target.
Attempt TryBeside(const Target& target, std::string_view content, bool unnamed) {
  const bool existed = target.existing.fd >= 0;
  NewFile file(target, unnamed);
  if (!file.Make()) {
    if (existed && NoRoomForAFile(errno)) return Attempt::kNoRoom;
    RaiseSystemError(errno, Place::kOpenFile, target.path,
                     "cannot open " + target.name + " for output");
  }
  std::int64_t written = 0;
  if (!posix::WriteAllAt(file.fd(), content, written)) RaiseWriteError(errno, target);
  if (existed) KeepOwnerAndMode(file.fd(), target.existing.status);
  if (System().FSync(file.fd()) != 0 && errno != EINVAL && errno != ENOSYS) {
    RaiseWriteError(errno, target);
  }
  EndIfSignalled();
  // Without /proc the bytes go to a named file instead.
  if (file.unnamed() && !file.Name()) return Attempt::kNoName;
  if (!file.Rename()) {
    if (existed && NoRoomForAFile(errno)) return Attempt::kNoRoom;
    RaiseWriteError(errno, target);
  }
  SyncDirectory(target.directory);
  return Attempt::kDone;
}

// Where nothing can be put beside the file: written in place through the numbered files, as
// before there was a replacement.
void WriteInPlace(std::string_view name, std::string_view bytes, Replacement how) {
  const int number = FreeFileNumber();
  const OpenedFile file(number, name,
                        how == Replacement::kAppend ? FileMode::kAppend : FileMode::kOutput);
  WriteText(number, bytes);
}

// The existing file's descriptor, closed on every way out; before an in-place write too, since
// an open FIFO end of our own would take the place of a reader.
class ClosedAtEnd {
 public:
  explicit ClosedAtEnd(int fd) : fd_(fd) {}
  ~ClosedAtEnd() { Close(); }
  ClosedAtEnd(const ClosedAtEnd&) = delete;
  ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

  void Close() {
    if (fd_ >= 0) System().Close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A device or FIFO keeps its node; a file that cannot be read cannot be copied for an append.
bool OnlyInPlace(const Existing& existing, bool append) {
  return existing.fd >= 0 && (!S_ISREG(existing.status.st_mode) || (append && !existing.readable));
}

}  // namespace

std::size_t AppendStart(std::string_view bytes) {
  const std::size_t tail = bytes.size() - std::min(bytes.size(), kAppendTail);
  const std::size_t mark = bytes.find(kEndOfData, tail);
  return mark == std::string_view::npos ? bytes.size() : mark;
}

void ReplaceFile(std::string_view name, std::string_view bytes, Replacement how) {
  const bool append = how == Replacement::kAppend;
  Target target;
  target.name = name;
  target.path = FinalTarget(HostPath(name));
  target.directory = posix::DirectoryOf(target.path);
  target.existing = OpenExisting(
      target.path, "cannot open " + target.name + (append ? " for appending" : " for output"));
  ClosedAtEnd existing(target.existing.fd);
  if (append && bytes.empty()) return;
  if (OnlyInPlace(target.existing, append)) {
    existing.Close();
    return WriteInPlace(name, bytes, how);
  }
  std::string content;
  if (append && target.existing.fd >= 0) {
    content = ReadAll(target.existing.fd, target.path);
    content.resize(AppendStart(content));
  }
  content += bytes;
  Attempt attempt = TryBeside(target, content, /*unnamed=*/true);
  if (attempt == Attempt::kNoName) attempt = TryBeside(target, content, /*unnamed=*/false);
  if (attempt == Attempt::kNoRoom) {
    existing.Close();
    WriteInPlace(name, bytes, how);
  }
}

}  // namespace support
