// Whom a directory or a program on the way to a child may be trusted from: root or this user
// alone. Included by support/posix/processes/*.cpp only.
#pragma once

#include <sys/stat.h>

#include <string>

namespace support::posix {

// Why the file or directory of `status` is not to be trusted: it belongs to a user other than
// root and this one, or users other than its owner may write to it (in a sticky directory they
// cannot replace or rename what is there). Empty when it may be trusted.
std::string Distrust(const struct stat& status);

}  // namespace support::posix
