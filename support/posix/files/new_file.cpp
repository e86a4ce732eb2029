// The new file that takes a description file's place: written whole beside it, flushed, and
// only then given the file's name, so that a kill or a full disk leaves the old file or the new.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/end_signals.h"
#include "support/errors.h"
#include "support/posix/error_numbers.h"
#include "support/posix/files/replace_steps.h"
#include "support/posix/files/text_marks.h"
#include "support/posix/files/whole_writes.h"
#include "support/posix/random_names.h"

namespace support::posix {

namespace {

constexpr int kNameTries = 100;

bool NoRoomForAFile(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A file system that keeps one name per file (hard links refused).
bool NoSecondNames(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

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

  // Puts the new file in the old one's place: renamed over it, or, where there was none, linked
  // at the target's name, which never takes the place of a file another run made meanwhile.
  Attempt TakeThePlace(bool existed) {
    if (existed) return Replace();
    const std::string from = unnamed_ ? ProcPath(fd_) : name_;
    const int flags = unnamed_ ? AT_SYMLINK_FOLLOW : 0;
    if (System().LinkAt(AT_FDCWD, from.c_str(), AT_FDCWD, target_.path.c_str(), flags) == 0) {
      return Attempt::kDone;
    }
    if (errno == EEXIST) return Attempt::kRaced;
    // Without /proc the bytes go to a named file instead.
    if (unnamed_) return Attempt::kNoName;
    return NoSecondNames(errno) ? Replace() : Fail();
  }

 private:
  Attempt Replace() {
    if (unnamed_ && !Name()) return Attempt::kNoName;
    if (System().Rename(name_.c_str(), target_.path.c_str()) == 0) {
      name_.clear();
      return Attempt::kDone;
    }
    return NoRoomForAFile(errno) ? Attempt::kNoRoom : Fail();
  }

  [[noreturn]] Attempt Fail() const { posix::RaiseWriteError(errno, target_); }

  // A name for the unnamed file, through /proc; false (errno set) when that fails.
  bool Name() {
    const std::string proc_name = ProcPath(fd_);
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

  // Owner-only until the old file's bits are copied; a new file as the umask says.
  mode_t Mode() const { return target_.fd >= 0 ? S_IRUSR | S_IWUSR : 0666; }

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

  std::string NameInDirectory() const { return target_.directory + "/.updesc-" + RandomName(8); }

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

}  // namespace

// Writes `content` to a new file and puts it in the target's place.
Attempt TryBeside(const Target& target, std::string_view content, bool unnamed) {
  const bool existed = target.fd >= 0;
  NewFile file(target, unnamed);
  if (!file.Make()) {
    if (existed && NoRoomForAFile(errno)) return Attempt::kNoRoom;
    RaiseSystemError(errno, Place::kOpenFile, target.path,
                     "cannot open " + target.name + " for output");
  }
  std::int64_t written = 0;
  if (!posix::WriteAllAt(file.fd(), content, written)) posix::RaiseWriteError(errno, target);
  if (existed) KeepOwnerAndMode(file.fd(), target.status);
  if (System().FSync(file.fd()) != 0 && errno != EINVAL && errno != ENOSYS) {
    posix::RaiseWriteError(errno, target);
  }
  EndIfSignalled();
  const Attempt attempt = file.TakeThePlace(existed);
  if (attempt == Attempt::kDone) SyncDirectory(target.directory);
  return attempt;
}

}  // namespace support::posix
