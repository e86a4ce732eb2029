// A file read by offset through the table of system calls, so that a test's failing read or a
// fuzz target's file in memory reaches every reader of an archive, libarchive's too.
#include "support/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "support/posix/file_identity.h"
#include "support/posix/files/text_marks.h"
#include "support/posix/retry.h"
#include "support/posix/system_calls.h"

namespace support {

using posix::System;

ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : fd_(System().Open(path.c_str(), O_RDONLY | posix::kOpenFlags, 0)) {
  if (fd_ < 0) open_error_ = errno != 0 ? errno : EIO;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) System().Close(fd_);
}

std::int64_t ReadOnlyFile::ReadAtOffset(std::int64_t offset, char* buffer,
                                        std::size_t count) const {
  if (fd_ < 0 || offset < 0) {
    errno = fd_ < 0 ? EBADF : EINVAL;
    return -1;
  }
  // No file reaches so far, and the system refuses a read whose end would not fit an offset.
  if (offset > std::numeric_limits<off_t>::max() - static_cast<std::int64_t>(count)) return 0;
  return posix::RetryOnInterrupt(
      [&] { return System().PRead(fd_, buffer, count, static_cast<off_t>(offset)); });
}

std::int64_t ReadOnlyFile::Length() const {
  struct stat status;
  if (System().FStat(fd_, &status) != 0) return -1;
  return status.st_size;
}

std::optional<FileIdentity> ReadOnlyFile::Identity() const {
  struct stat status;
  if (fd_ < 0 || System().FStat(fd_, &status) != 0) return std::nullopt;
  return posix::IdentityOf(status);
}

}  // namespace support
