// Names on the file system: DOS-style names matched whatever their case, the directory search
// with wildcards, deletion, links and absolute paths.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "support/os.h"
#include "support/posix/common.h"
#include "support/text.h"

namespace support {

using posix::EntryExists;
using posix::ErrorNumberFor;
using posix::ForEachEntry;
using posix::RaiseSystemError;
using posix::System;

namespace {

// The spelling on disk of `component` inside `parent` ("" or ending in "/"). Among several
// entries that differ only in case, the first in byte order, so every run picks the same one.
std::string MatchedComponent(const std::string& parent, const std::string& component) {
  // An entry spelled exactly as asked wins before any search, so a directory holding both "Readme"
  // and "README" still gives each its own name.
  if (component == "." || component == ".." || EntryExists(parent + component)) return component;
  const std::string wanted = UpperCase(component);
  std::string found;
  ForEachEntry(parent.empty() ? "." : parent, [&](std::string_view name) {
    // The length test spares most names the upper-casing. With "README" and "ReadMe" on disk and
    // "readme" asked for, "README" is kept in either listing order, since 'E' sorts before 'e'.
    if (name.size() == wanted.size() && (found.empty() || name < found) &&
        UpperCase(name) == wanted) {
      found = name;
    }
  });
  // With no match the caller's spelling stands, so a file still to be created gets the name as
  // given.
  return found.empty() ? component : found;
}

// A search pattern taken apart: the directory (as a prefix, "" or ending in "/") and the
// wildcard pattern of the last component.
struct SearchPattern {
  std::string prefix;
  std::string name_pattern;
};

SearchPattern SplitPattern(std::string_view pattern) {
  std::string text(pattern);
  if (!text.empty() && (text.back() == '/' || text.back() == '\\' || text.back() == ':')) {
    text += "*.*";
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return {"", text};
  return {HostPath(text.substr(0, slash + 1)), text.substr(slash + 1)};
}

// The names in the pattern's directory that match it, regular files (links followed) and,
// with kWithDirectories, directories; in byte order.
std::vector<std::string> MatchingNames(const SearchPattern& search, std::string_view pattern,
                                       int attribute, Place place) {
  std::vector<std::string> names;
  const bool listed =
      ForEachEntry(search.prefix.empty() ? "." : search.prefix, [&](std::string_view name) {
        if (!WildcardMatch(search.name_pattern, name)) return;
        struct stat status;
        // An entry that cannot be examined, such as a link whose target is gone, is passed over
        // and does not fail the search.
        if (System().Stat((search.prefix + std::string(name)).c_str(), &status) != 0) return;
        if (S_ISREG(status.st_mode) ||
            ((attribute & kWithDirectories) != 0 && S_ISDIR(status.st_mode))) {
          names.emplace_back(name);
        }
      });
  if (!listed) {
    // Saved at once, because the calls that build the message may change errno.
    const int error = errno;
    const int number = error == ENOENT ? kPathNotFound : ErrorNumberFor(error, search.prefix);
    throw RunTimeError(number, place,
                       "cannot search " + std::string(pattern) + ": " + std::strerror(error));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Works from left to right, looking up each component inside the part already matched: for
// "sub\a.txt" with "Sub/A.TXT" on disk, "Sub" is settled first and "a.txt" is then sought in
// "Sub/". Slashes are copied as they stand, doubled ones too.
std::string HostPath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string result;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '/') {
      result.push_back('/');
      ++at;
      continue;
    }
    // After the last slash find gives npos, which min cuts down to the end of the path.
    const std::size_t end = std::min(path.find('/', at), path.size());
    result += MatchedComponent(result, path.substr(at, end - at));
    at = end;
  }
  return result;
}

// Gives the bare name without its directory, or an empty string when nothing matches.
std::string FindFirstName(std::string_view pattern, int attribute) {
  const std::vector<std::string> names =
      MatchingNames(SplitPattern(pattern), pattern, attribute, Place::kFindFirstName);
  return names.empty() ? std::string() : names.front();
}

// The list is complete before the first deletion, so removing entries cannot disturb the directory
// scan. A failure stops the loop, and files deleted before it stay deleted.
void DeleteFiles(std::string_view pattern) {
  if (pattern.empty()) {
    throw RunTimeError(kInvalidArgument, Place::kDeleteFiles, "cannot delete: no name given");
  }
  const SearchPattern search = SplitPattern(pattern);
  const std::vector<std::string> names =
      MatchingNames(search, pattern, kOrdinaryFiles, Place::kDeleteFiles);
  if (names.empty()) {
    throw RunTimeError(kFileNotFound, Place::kDeleteFiles,
                       "cannot delete " + std::string(pattern) + ": no such file");
  }
  for (const std::string& name : names) {
    const std::string path = search.prefix + name;
    // A file that vanished since the listing counts as deleted. For a link, the link goes and its
    // target stays.
    if (System().Unlink(path.c_str()) != 0 && errno != ENOENT) {
      throw RunTimeError(kPathFileAccessError, Place::kDeleteFiles,
                         "cannot delete " + path + ": " + std::strerror(errno));
    }
  }
}

EntryKind KindOf(std::string_view name) {
  struct stat status;
  // LStat does not follow a link at the name itself, which is what lets kSymbolicLink be told
  // apart.
  if (System().LStat(HostPath(name).c_str(), &status) != 0) return EntryKind::kMissing;
  if (S_ISREG(status.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
  if (S_ISLNK(status.st_mode)) return EntryKind::kSymbolicLink;
  return EntryKind::kOther;
}

void RemoveEntry(std::string_view name) {
  const std::string path = HostPath(name);
  struct stat status;
  if (System().LStat(path.c_str(), &status) != 0) return;
  const bool directory = S_ISDIR(status.st_mode);
  if ((directory ? rmdir(path.c_str()) : System().Unlink(path.c_str())) == 0) return;
  const int error = errno;
  // A directory that still has entries is left in place without an error; systems report it as
  // either ENOTEMPTY or EEXIST.
  if (error == ENOENT || (directory && (error == ENOTEMPTY || error == EEXIST))) return;
  throw RunTimeError(kPathFileAccessError, Place::kDeleteFiles,
                     "cannot remove " + std::string(name) + ": " + std::strerror(error));
}

// Only the link's own path goes through HostPath. The target is stored as given, and a relative
// one is resolved from the link's directory.
void MakeSymbolicLink(std::string_view target, std::string_view link) {
  const std::string path = HostPath(link);
  if (symlink(std::string(target).c_str(), path.c_str()) != 0) {
    RaiseSystemError(errno, Place::kRunCommand, path, "cannot make the link " + path);
  }
}

// The name need not exist, and "." or ".." components are kept as they are. An empty name gives
// the current directory.
std::string AbsolutePath(std::string_view name) {
  const std::string host = HostPath(name);
  if (!host.empty() && host.front() == '/') return host;
  std::vector<char> buffer(4096);
  // ERANGE means the buffer is too small, so it doubles, 4096 to 8192 and so on, until the path
  // fits.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      RaiseSystemError(errno, Place::kRunCommand, ".", "cannot name the current directory");
    }
    buffer.resize(buffer.size() * 2);
  }
  std::string directory = buffer.data();
  if (host.empty()) return directory;
  // In the root directory the path already ends in a slash, so "a.txt" becomes "/a.txt" and not
  // "//a.txt".
  if (directory.back() != '/') directory.push_back('/');
  return directory + host;
}

}  // namespace support
