// Writes that put all their bytes, at a position of a file or where a stream stands. Included by
// support/posix/files/ only.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "support/posix/retry.h"
#include "support/posix/system_calls.h"

namespace support::posix {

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

}  // namespace support::posix
