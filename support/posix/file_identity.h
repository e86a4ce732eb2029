// A file's identity as the system states it. Included by support/posix/ only.
#pragma once

#include <sys/stat.h>

#include "support/file_identity.h"

namespace support::posix {

inline FileIdentity IdentityOf(const struct stat& status) {
  return {.device = static_cast<std::uint64_t>(status.st_dev),
          .inode = static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace support::posix
