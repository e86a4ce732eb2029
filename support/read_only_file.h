// A file read at any offset by its path, for a reader that keeps its own buffer and words for a
// failure (libarchive's callbacks): the system's errors come back as numbers, never raised.
// Built in support/posix/files/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/file_identity.h"

namespace support {

class ReadOnlyFile {
 public:
  // Opens `path` as it is spelled (no DOS name rules) for reading; a FIFO or a device does not
  // hang the open.
  explicit ReadOnlyFile(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The system's error number when the open failed, else 0.
  int OpenError() const { return open_error_; }

  // Reads up to `count` bytes from the 0-based `offset` into `buffer`: how many were read, 0 at or
  // past the end, or -1 with errno set when the system refuses.
  std::int64_t ReadAtOffset(std::int64_t offset, char* buffer, std::size_t count) const;

  // The file's length in bytes, or -1 with errno set.
  std::int64_t Length() const;

  // Which file is open; none when the open failed or the system cannot say.
  std::optional<FileIdentity> Identity() const;

 private:
  int fd_ = -1;
  int open_error_ = 0;
};

}  // namespace support
