// What the rooms of the POSIX layer share: the retry on EINTR, the DOS number of a system
// refusal, whole writes at a position or to a stream, the text-file marks and a directory
// listing. Included by
// support/posix/*.cpp only.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/posix/system_calls.h"

namespace support::posix {

// 1Ah ends the data of a text file; an append starts at the first one among its last 256 bytes.
inline constexpr char kEndOfData = '\x1A';
inline constexpr std::size_t kAppendTail = 256;

// A FIFO or device planted under a file's name must not hang the open; regular files ignore
// O_NONBLOCK.
inline constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

template <typename Call>
auto RetryOnInterrupt(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

inline bool IsDirectory(const std::string& path) {
  struct stat status;
  return System().Stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

inline std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The DOS number for a system refusal concerning `host_path`.
inline int ErrorNumberFor(int error, const std::string& host_path) {
  switch (error) {
    case ENOENT:
      return IsDirectory(DirectoryOf(host_path)) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
      return kPathFileAccessError;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return kPermissionDenied;
    case EIO:
      return kDiskMediaError;
    case ENOMEM:
      return kOutOfMemory;
    case ENAMETOOLONG:
      return kBadFileName;
    default:
      return kDeviceFault;
  }
}

// `action` says what failed ("cannot open DESC.TXT for output"); the system's reason follows.
[[noreturn]] inline void RaiseSystemError(int error, Place place, const std::string& host_path,
                                          const std::string& action) {
  throw RunTimeError(ErrorNumberFor(error, host_path), place, action + ": " + std::strerror(error));
}

// Writes all of `bytes` at `position`, which moves on past what was written; false (errno set)
// when the system refuses, ENOSPC when it writes nothing.
inline bool WriteAllAt(int fd, std::string_view bytes, std::int64_t& position) {
  while (!bytes.empty()) {
    const ssize_t put = RetryOnInterrupt([&] {
      return System().PWrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(position));
    });
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    position += put;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Writes all of `bytes` where a stream (a FIFO, a device) stands; false (errno set) when the
// system refuses, ENOSPC when it takes nothing.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put =
        RetryOnInterrupt([&] { return System().Write(fd, bytes.data(), bytes.size()); });
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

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

inline bool EntryExists(const std::string& path) {
  struct stat status;
  return System().LStat(path.c_str(), &status) == 0;
}

}  // namespace support::posix
