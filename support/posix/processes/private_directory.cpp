// The private directory a run hands to its children, made in a temporary directory no other user
// can change and used through its descriptor, and its removal with whatever they left there:
// files, links, device nodes and whole directory trees. The guardian of the children watches
// over it, so that a run killed outright leaves none.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/children.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/posix/descriptor.h"
#include "support/posix/error_numbers.h"
#include "support/posix/processes/guardian.h"
#include "support/posix/processes/trust.h"
#include "support/posix/random_names.h"

namespace support {

namespace posix {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Names taken before one is free: with names no one can guess, only a planted one is.
constexpr int kAttempts = 100;

// The names in the directory open as `fd`, read from its start on that descriptor (no second
// one is needed), "." and ".." left out. False, errno set, when it cannot be read.
bool NamesIn(int fd, std::vector<std::string>& names) {
  if (System().LSeek(fd, 0, SEEK_SET) < 0) return false;
  alignas(dirent64) char buffer[8192];
  for (;;) {
    const ssize_t got = System().GetDents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
      at += entry->d_reclen;
    }
  }
}

// A removal goes on past a failure, so that as little as possible is left; the first one is
// what it raises.
class Removal {
 public:
  void Fail(int error, const std::string& shown, const std::string& action) {
    if (!first_) {
      first_.emplace(ErrorNumberFor(error, shown), Place::kRunCommand,
                     action + ": " + std::strerror(error));
    }
  }
  void RaiseFirst() const {
    if (first_) throw *first_;
  }

 private:
  std::optional<RunTimeError> first_;
};

void RemoveEntryAt(int parent, const std::string& name, const std::string& shown, Removal& removal);

void EmptyDirectory(int fd, const std::string& shown, Removal& removal) {
  std::vector<std::string> names;
  if (!NamesIn(fd, names)) removal.Fail(errno, shown, "cannot clear " + shown);
  for (const std::string& child : names) RemoveEntryAt(fd, child, shown + "/" + child, removal);
}

void RemoveEntryAt(int parent, const std::string& name, const std::string& shown,
                   Removal& removal) {
  struct stat status;
  if (System().FStatAt(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) removal.Fail(errno, shown, "cannot remove " + shown);
    return;
  }
  const bool directory = S_ISDIR(status.st_mode);
  if (directory) {
    // A child may have left it unreadable. Refused only where it is not the run's own; the
    // open then says why.
    [[maybe_unused]] const int ignored = System().FChmodAt(parent, name.c_str(), S_IRWXU, 0);
    const int fd = System().OpenAt(parent, name.c_str(), kDirectoryFlags, 0);
    if (fd < 0) {
      removal.Fail(errno, shown, "cannot clear " + shown);
      return;
    }
    EmptyDirectory(fd, shown, removal);
    System().Close(fd);
  }
  if (System().UnlinkAt(parent, name.c_str(), directory ? AT_REMOVEDIR : 0) != 0 &&
      errno != ENOENT) {
    removal.Fail(errno, shown, "cannot remove " + shown);
  }
}

// What keeps a directory from being made in `base`: its own state where that is the reason
// (some systems report a missing TMPDIR as a refusal), else `error`.
int RealReason(const std::string& base, int error) {
  struct stat status;
  if (System().Stat(base.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? error : ENOTDIR;
}

std::string Explained(int reason) {
  if (reason == ENOENT) return "it does not exist";
  if (reason == ENOTDIR) return "it is not a directory";
  return std::strerror(reason);
}

// A name of the directory open as `fd` that leads through the descriptor, where /proc shows it.
std::string InsideName(int fd, const std::string& path) {
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  struct stat held;
  struct stat seen;
  if (System().FStat(fd, &held) == 0 && System().Stat(through.c_str(), &seen) == 0 &&
      held.st_dev == seen.st_dev && held.st_ino == seen.st_ino) {
    return through;
  }
  return path;
}

// A temporary directory: open, or why another user could take over a directory made in it
// (it, or a directory on the way to it, is theirs or they may rename what is in it).
struct Base {
  Descriptor fd;
  std::string distrust;
};

// `base` followed from the root as a PATH entry is; raises the reason it cannot be made a
// directory in.
Base OpenBase(const std::string& base) {
  const std::string absolute = FromHere(base);
  TrustedWay way = absolute.starts_with('/') ? FollowTrusted(absolute) : TrustedWay{{}, {}, ENOENT};
  if (!way.distrust.empty()) return {{}, std::move(way.distrust)};
  int reason = way.error;
  struct stat status;
  if (way.end.get() >= 0) {
    if (System().FStat(way.end.get(), &status) != 0) {
      reason = errno;
    } else if (!S_ISDIR(status.st_mode)) {
      reason = ENOTDIR;
    } else {
      return {std::move(way.end), {}};
    }
  }
  reason = RealReason(base, reason);
  // The number of a file that cannot be made in it.
  throw RunTimeError(ErrorNumberFor(reason, base + "/updesc-"), Place::kRunCommand,
                     "cannot make a private directory in " + base + ": " + Explained(reason));
}

}  // namespace

PrivateDirectory MakeWatchedDirectoryIn(const std::string& base, int base_fd) {
  for (int attempt = 0;; ++attempt) {
    const std::string name = "updesc-" + RandomName(12);
    const std::string path = base + "/" + name;
    WatchDirectory(path, base_fd, name);
    if (System().MakeDirectoryAt(base_fd, name.c_str(), S_IRWXU) == 0) {
      const int fd = System().OpenAt(base_fd, name.c_str(), kDirectoryFlags, 0);
      // A umask may have taken bits this user needs.
      if (fd < 0 || System().FChmod(fd, S_IRWXU) != 0) {
        const int error = errno;
        if (fd >= 0) System().Close(fd);
        throw RunTimeError(ErrorNumberFor(error, path), Place::kRunCommand,
                           "cannot open the private directory " + path + ": " +
                               std::strerror(error));
      }
      return {path, fd, base_fd, name, InsideName(fd, path)};
    }
    const int error = errno;
    // Someone else's: it must not be removed.
    ReleaseDirectory(path);
    if (error == EEXIST && attempt < kAttempts) continue;
    const int reason = RealReason(base, error);
    throw RunTimeError(ErrorNumberFor(reason, path), Place::kRunCommand,
                       "cannot make a private directory in " + base + ": " + Explained(reason));
  }
}

void RemoveDirectoryTree(int parent, const std::string& name, const std::string& shown) {
  Removal removal;
  RemoveEntryAt(parent, name, shown, removal);
  removal.RaiseFirst();
}

namespace {

// Empties the directory through its descriptor and removes it from its parent, where what
// stands under its name is still it.
void RemoveThrough(const PrivateDirectory& directory) {
  Removal removal;
  EmptyDirectory(directory.fd, directory.path, removal);
  struct stat held;
  struct stat named;
  if (System().FStat(directory.fd, &held) == 0 &&
      System().FStatAt(directory.parent, directory.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
      System().UnlinkAt(directory.parent, directory.name.c_str(), AT_REMOVEDIR) != 0 &&
      errno != ENOENT) {
    removal.Fail(errno, directory.path, "cannot remove " + directory.path);
  }
  removal.RaiseFirst();
}

}  // namespace

}  // namespace posix

PrivateDirectory MakePrivateDirectory() {
  const char* from_environment = std::getenv("TMPDIR");
  std::string base =
      from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
  posix::Base opened = posix::OpenBase(base);
  if (!opened.distrust.empty() && base != "/tmp") {
    WarningLine("updesc: skipped TMPDIR " + base + ": " + opened.distrust + "; using /tmp");
    base = "/tmp";
    opened = posix::OpenBase(base);
  }
  if (!opened.distrust.empty()) {
    throw RunTimeError(kPathFileAccessError, Place::kRunCommand,
                       "cannot make a private directory in /tmp: " + opened.distrust);
  }
  const int base_fd = opened.fd.Release();
  try {
    return posix::MakeWatchedDirectoryIn(base, base_fd);
  } catch (...) {
    posix::System().Close(base_fd);
    throw;
  }
}

void RemovePrivateDirectory(PrivateDirectory& directory) {
  if (directory.fd < 0) return;
  const std::string path = directory.path;
  try {
    posix::RemoveThrough(directory);
  } catch (const RunTimeError&) {
    posix::System().Close(directory.fd);
    posix::System().Close(directory.parent);
    directory.fd = directory.parent = -1;
    // This process may have run out of descriptors; the guardian holds few. What it cannot
    // remove either is the error.
    if (!posix::GuardianRuns()) throw;
    posix::RemoveDirectoryUnderGuardian(path);
    return;
  }
  posix::System().Close(directory.fd);
  posix::System().Close(directory.parent);
  directory.fd = directory.parent = -1;
  posix::ReleaseDirectory(path);
}

}  // namespace support
