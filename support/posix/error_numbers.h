// The DOS number of a system refusal, and the run-time error that reports it. Included by
// support/posix/ only.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/errors.h"
#include "support/posix/system_calls.h"

namespace support::posix {

inline bool IsDirectory(const std::string& path) {
  struct stat status;
  return System().Stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The directory part of `path`: "." for a bare name, "/" for one in the root.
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

}  // namespace support::posix
