// DOS-style names on a POSIX file system: a name's path as the file system spells it, the
// directory search, deletion and what stands at a name. Built in support/posix/files/; failures
// raise RunTimeError with DOS numbers.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The path on the file system for a name: each component that does not exist as spelled is
// matched case-insensitively in its directory (an exact match wins). The name is read as given
// first; only when that names nothing is "\" taken as the DOS separator. A component that
// matches nothing keeps the caller's spelling, so new files are made with it.
std::string HostPath(std::string_view name);

// `name` as the file system reads it, before any case is matched: "\" is the DOS separator,
// written "/", only where the name as given names nothing.
std::string SeparatedName(std::string_view name);

// Attribute masks of the directory search.
inline constexpr int kOrdinaryFiles = 0x00;
inline constexpr int kWithDirectories = 0x10;

// Name (no path) of the first entry matching `pattern` ("*" and "?" in the last component),
// empty when none; regular files only, or also directories with kWithDirectories. The pattern is
// read as given first, then with "\" as the separator. Raises 76 when the directory part does
// not exist.
std::string FindFirstName(std::string_view pattern, int attribute);

// Whether FindFirstName would find a name, and the same errors; a name that stands as given is
// found without reading its directory, which on a board may hold thousands of uploads.
bool NameFound(std::string_view pattern, int attribute);

// True when `name` (wildcards allowed in its last component) matches a file or a directory.
// Never fails: every error of the search is "no".
bool FileExists(std::string_view name);

// Deletes every regular file matching `pattern`. Raises 5 for an empty pattern, 53 when nothing
// matches, 75 when a file cannot be deleted.
void DeleteFiles(std::string_view pattern);

enum class EntryKind { kMissing, kRegular, kDirectory, kSymbolicLink, kOther };

// What stands at `name` itself, links not followed.
EntryKind KindOf(std::string_view name);

// What `name` leads to once its links are followed: kMissing also for a dangling link, never
// kSymbolicLink.
EntryKind TargetKindOf(std::string_view name);

// Whether `name` names anything once its links are followed (a dangling link names nothing);
// "*" and "?" are characters of the name here, not wildcards.
bool Exists(std::string_view name);

// Whether `a` and `b` name one file once their links are followed: the same device and inode,
// however each is spelled. False when either names nothing.
bool SameFile(std::string_view a, std::string_view b);

// Removes the entry at `name` (a link itself, never its target); missing is not an error, and a
// directory is removed only when it is empty (else left as it is). Raises 75 when refused.
void RemoveEntry(std::string_view name);

// Creates a symbolic link at `link` pointing to `target`.
void MakeSymbolicLink(std::string_view target, std::string_view link);
// `name` as an absolute path (not resolving links).
std::string AbsolutePath(std::string_view name);

}  // namespace support
