// The owner and write test of PATH directories, programs and the temporary directory.
#include "support/posix/processes/trust.h"

#include "support/posix/system_calls.h"

namespace support::posix {

std::string Distrust(const struct stat& status) {
  if (status.st_uid != 0 && status.st_uid != System().GetEUid()) {
    return "it belongs to another user";
  }
  const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) {
    return "users other than its owner may write to it";
  }
  return {};
}

}  // namespace support::posix
