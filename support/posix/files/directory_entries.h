// The entries of a directory, listed by name, and whether an entry stands at a path. Included by
// support/posix/files/ only.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/posix/system_calls.h"

namespace support::posix {

struct DirectoryCloser {
  void operator()(DIR* directory) const { System().CloseDirectory(directory); }
};

// Calls `visit` with each entry name of the open `directory` but "." and "..".
template <typename Visit>
void ForEachName(DIR* directory, Visit visit) {
  while (const dirent* entry = System().ReadDirectory(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
}

// The same for the directory at `directory`; false (errno set) when it cannot be opened.
template <typename Visit>
bool ForEachEntry(const std::string& directory, Visit visit) {
  std::unique_ptr<DIR, DirectoryCloser> handle(System().OpenDirectory(directory.c_str()));
  if (!handle) return false;
  ForEachName(handle.get(), visit);
  return true;
}

// Whether anything, a dangling link included, stands at `path`.
inline bool EntryExists(const std::string& path) {
  struct stat status;
  return System().LStat(path.c_str(), &status) == 0;
}

}  // namespace support::posix
