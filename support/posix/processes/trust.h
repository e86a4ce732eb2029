// Whom a directory or a program on the way to a child may be trusted from: root or this user
// alone, on every directory from the root down to it. Included by support/posix/processes/*.cpp
// only.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "support/posix/descriptor.h"

namespace support::posix {

// Why the file or directory of `status` is not to be trusted: it belongs to a user other than
// root and this one, or users other than its owner may write to it (in a sticky directory they
// cannot replace or rename what is there). Empty when it may be trusted.
std::string Distrust(const struct stat& status);

// Where a path followed through trusted directories leads.
struct TrustedWay {
  Descriptor end;  // what the path names, open with O_PATH; -1 when the walk stopped short
  // Why it stopped at a directory not to be trusted: "DIRECTORY: REASON" as reached, or the
  // reason alone when that directory is the one the path names. Empty when it did not.
  std::string distrust;
  int error = 0;  // why it stopped otherwise, as errno says it
};

// Follows the absolute `path` from the root, one name at a time, each link to its target, and
// opens what it names. Every directory passed must be trusted: the root, those down to the end
// (the end itself when it is a directory), those holding a link and those down to its target.
// What else the end is, the caller judges.
TrustedWay FollowTrusted(std::string_view path);

}  // namespace support::posix
