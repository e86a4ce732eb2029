// What the rooms of the POSIX layer share: the retry on EINTR, the DOS number of a system
// refusal, and a directory listing. Included by support/posix/*.cpp only.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/posix/system_calls.h"

namespace support::posix {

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

struct DirectoryCloser {
  void operator()(DIR* directory) const { System().CloseDirectory(directory); }
};

// Calls `visit` with each entry name but "." and ".."; false (errno set) when unreadable.
template <typename Visit>
bool ForEachEntry(const std::string& directory, Visit visit) {
  std::unique_ptr<DIR, DirectoryCloser> handle(System().OpenDirectory(directory.c_str()));
  if (!handle) return false;
  while (const dirent* entry = System().ReadDirectory(handle.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
  return true;
}

inline bool EntryExists(const std::string& path) {
  struct stat status;
  return System().LStat(path.c_str(), &status) == 0;
}

}  // namespace support::posix
