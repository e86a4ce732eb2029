// Which file a descriptor is open on, so that two reads can be told to be of one file.
#pragma once

#include <cstdint>

namespace support {

// A file's device and inode. Two files open at the same moment are one file exactly when these
// agree; once a file is closed and gone, its numbers may be given to another.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace support
