// The private directory a run hands to its children, and its removal with whatever they left
// there: files, links, device nodes and whole directory trees.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/os.h"
#include "support/posix/common.h"

namespace support {

using posix::RaiseSystemError;
using posix::System;

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the directory open as `fd` (the descriptor stays open), "." and ".." left out.
bool NamesIn(int fd, std::vector<std::string>& names) {
  const int listed = dup(fd);
  if (listed < 0) return false;
  DIR* directory = fdopendir(listed);
  if (directory == nullptr) {
    close(listed);
    return false;
  }
  posix::ForEachName(directory, [&](std::string_view name) { names.emplace_back(name); });
  System().CloseDirectory(directory);
  return true;
}

void RemoveEntryAt(int parent, const std::string& name, const std::string& shown);

// Empties the directory `name` in `parent`, which a child may have left unreadable.
void EmptyDirectoryAt(int parent, const std::string& name, const std::string& shown) {
  // Refused only where the directory is not the run's own; the open then says why.
  [[maybe_unused]] const int ignored = fchmodat(parent, name.c_str(), S_IRWXU, 0);
  const int fd = openat(parent, name.c_str(), kDirectoryFlags);
  if (fd < 0) RaiseSystemError(errno, Place::kRunCommand, shown, "cannot clear " + shown);
  std::vector<std::string> names;
  const bool listed = NamesIn(fd, names);
  const int list_error = errno;
  try {
    if (!listed) RaiseSystemError(list_error, Place::kRunCommand, shown, "cannot clear " + shown);
    for (const std::string& child : names) RemoveEntryAt(fd, child, shown + "/" + child);
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
}

void RemoveEntryAt(int parent, const std::string& name, const std::string& shown) {
  struct stat status;
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    RaiseSystemError(errno, Place::kRunCommand, shown, "cannot remove " + shown);
  }
  const bool directory = S_ISDIR(status.st_mode);
  if (directory) EmptyDirectoryAt(parent, name, shown);
  if (unlinkat(parent, name.c_str(), directory ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    RaiseSystemError(errno, Place::kRunCommand, shown, "cannot remove " + shown);
  }
}

}  // namespace

std::string MakePrivateDirectory() {
  const char* from_environment = std::getenv("TMPDIR");
  const std::string base =
      from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
  std::string pattern = base + "/updesc-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    RaiseSystemError(errno, Place::kRunCommand, pattern,
                     "cannot make a private directory in " + base);
  }
  return pattern;
}

void RemovePrivateDirectory(std::string_view directory) {
  RemoveEntryAt(AT_FDCWD, std::string(directory), std::string(directory));
}

}  // namespace support
