// Names on the file system: DOS-style names matched whatever their case, the directory search
// with wildcards, deletion, whether two names are one file, links and absolute paths.
#include "support/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "support/errors.h"
#include "support/posix/error_numbers.h"
#include "support/posix/files/directory_entries.h"
#include "support/text.h"
#include "support/wildcards.h"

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
  if (component == "." || component == ".." || EntryExists(parent + component)) return component;
  const std::string wanted = UpperCase(component);
  std::string found;
  ForEachEntry(parent.empty() ? "." : parent, [&](std::string_view name) {
    if (name.size() == wanted.size() && (found.empty() || name < found) &&
        UpperCase(name) == wanted) {
      found = name;
    }
  });
  return found.empty() ? component : found;
}

// A search pattern taken apart: the directory (as a prefix, "" or ending in "/") and the
// wildcard pattern of the last component.
struct SearchPattern {
  std::string prefix;
  std::string name_pattern;
};

// "\\" separates only in the DOS reading of a name: on Linux it is a character like any other.
std::string WithSlashes(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool HasBackslash(std::string_view name) { return name.find('\\') != std::string_view::npos; }

SearchPattern SplitPattern(std::string_view pattern, bool dos_reading) {
  std::string text(pattern);
  if (!text.empty() && (text.back() == '/' || text.back() == '\\' || text.back() == ':')) {
    text += "*.*";
  }
  if (dos_reading) text = WithSlashes(text);
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return {"", text};
  return {HostPath(text.substr(0, slash + 1)), text.substr(slash + 1)};
}

// The path of `name` with "/" as the only separator, each component as found on disk.
std::string ResolvedPath(std::string_view path) {
  std::string result;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '/') {
      result.push_back('/');
      ++at;
      continue;
    }
    const std::size_t end = std::min(path.find('/', at), path.size());
    result += MatchedComponent(result, std::string(path.substr(at, end - at)));
    at = end;
  }
  return result;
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
        if (System().Stat((search.prefix + std::string(name)).c_str(), &status) != 0) return;
        if (S_ISREG(status.st_mode) ||
            ((attribute & kWithDirectories) != 0 && S_ISDIR(status.st_mode))) {
          names.emplace_back(name);
        }
      });
  if (!listed) {
    const int error = errno;
    const int number = error == ENOENT ? kPathNotFound : ErrorNumberFor(error, search.prefix);
    throw RunTimeError(number, place,
                       "cannot search " + std::string(pattern) + ": " + std::strerror(error));
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Matches {
  SearchPattern search;
  std::vector<std::string> names;
};

// The pattern read as given first; only where that finds nothing, or names a directory that is
// not there, is it read with "\\" as the separator.
Matches MatchesOf(std::string_view pattern, int attribute, Place place) {
  if (HasBackslash(pattern)) {
    try {
      SearchPattern search = SplitPattern(pattern, false);
      std::vector<std::string> names = MatchingNames(search, pattern, attribute, place);
      if (!names.empty()) return {std::move(search), std::move(names)};
    } catch (const RunTimeError&) {
      // The DOS reading below decides.
    }
  }
  SearchPattern search = SplitPattern(pattern, true);
  std::vector<std::string> names = MatchingNames(search, pattern, attribute, place);
  return {std::move(search), std::move(names)};
}

// True when the pattern read as given names an entry the search would list, in a directory the
// search could read: then the search would find at least that one.
bool StandsAsGiven(std::string_view pattern, int attribute) {
  const SearchPattern search = SplitPattern(pattern, false);
  if (search.name_pattern == "." || search.name_pattern == "..") return false;
  struct stat status;
  if (System().Stat((search.prefix + search.name_pattern).c_str(), &status) != 0) return false;
  if (!S_ISREG(status.st_mode) &&
      ((attribute & kWithDirectories) == 0 || !S_ISDIR(status.st_mode))) {
    return false;
  }
  DIR* directory = System().OpenDirectory(search.prefix.empty() ? "." : search.prefix.c_str());
  if (directory == nullptr) return false;
  System().CloseDirectory(directory);
  return true;
}

}  // namespace

std::string SeparatedName(std::string_view name) {
  if (!HasBackslash(name) || EntryExists(ResolvedPath(name))) return std::string(name);
  return WithSlashes(name);
}

std::string HostPath(std::string_view name) {
  std::string as_given = ResolvedPath(name);
  if (!HasBackslash(name) || EntryExists(as_given)) return as_given;
  return ResolvedPath(WithSlashes(name));
}

std::string FindFirstName(std::string_view pattern, int attribute) {
  const Matches matches = MatchesOf(pattern, attribute, Place::kFindFirstName);
  return matches.names.empty() ? std::string() : matches.names.front();
}

bool NameFound(std::string_view pattern, int attribute) {
  return StandsAsGiven(pattern, attribute) || !FindFirstName(pattern, attribute).empty();
}

void DeleteFiles(std::string_view pattern) {
  if (pattern.empty()) {
    throw RunTimeError(kInvalidArgument, Place::kDeleteFiles, "cannot delete: no name given");
  }
  const Matches matches = MatchesOf(pattern, kOrdinaryFiles, Place::kDeleteFiles);
  const SearchPattern& search = matches.search;
  const std::vector<std::string>& names = matches.names;
  if (names.empty()) {
    throw RunTimeError(kFileNotFound, Place::kDeleteFiles,
                       "cannot delete " + std::string(pattern) + ": no such file");
  }
  for (const std::string& name : names) {
    const std::string path = search.prefix + name;
    if (System().Unlink(path.c_str()) != 0 && errno != ENOENT) {
      throw RunTimeError(kPathFileAccessError, Place::kDeleteFiles,
                         "cannot delete " + path + ": " + std::strerror(errno));
    }
  }
}

namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kSymbolicLink;
  return EntryKind::kOther;
}

}  // namespace

EntryKind KindOf(std::string_view name) {
  struct stat status;
  if (System().LStat(HostPath(name).c_str(), &status) != 0) return EntryKind::kMissing;
  return KindOfMode(status.st_mode);
}

EntryKind TargetKindOf(std::string_view name) {
  struct stat status;
  if (System().Stat(HostPath(name).c_str(), &status) != 0) return EntryKind::kMissing;
  return KindOfMode(status.st_mode);
}

bool Exists(std::string_view name) {
  struct stat status;
  return System().Stat(HostPath(name).c_str(), &status) == 0;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat first;
  struct stat second;
  return System().Stat(HostPath(a).c_str(), &first) == 0 &&
         System().Stat(HostPath(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void RemoveEntry(std::string_view name) {
  const std::string path = HostPath(name);
  struct stat status;
  if (System().LStat(path.c_str(), &status) != 0) return;
  const bool directory = S_ISDIR(status.st_mode);
  const char* c_path = path.c_str();
  if ((directory ? System().RemoveDirectory(c_path) : System().Unlink(c_path)) == 0) return;
  const int error = errno;
  if (error == ENOENT || (directory && (error == ENOTEMPTY || error == EEXIST))) return;
  throw RunTimeError(kPathFileAccessError, Place::kDeleteFiles,
                     "cannot remove " + std::string(name) + ": " + std::strerror(error));
}

void MakeSymbolicLink(std::string_view target, std::string_view link) {
  const std::string path = HostPath(link);
  if (System().SymLink(std::string(target).c_str(), path.c_str()) != 0) {
    RaiseSystemError(errno, Place::kRunCommand, path, "cannot make the link " + path);
  }
}

std::string AbsolutePath(std::string_view name) {
  const std::string host = HostPath(name);
  if (!host.empty() && host.front() == '/') return host;
  std::vector<char> buffer(4096);
  while (System().GetCwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      RaiseSystemError(errno, Place::kRunCommand, ".", "cannot name the current directory");
    }
    buffer.resize(buffer.size() * 2);
  }
  std::string directory = buffer.data();
  if (host.empty()) return directory;
  if (directory.back() != '/') directory.push_back('/');
  return directory + host;
}

}  // namespace support
