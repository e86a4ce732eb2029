// A name's symbolic links followed here rather than by the kernel, each under the rule that
// fs.protected_symlinks = 1 has the kernel apply, whatever the sysctl says. Included by
// support/posix/files/ only.
#pragma once

#include <optional>
#include <string>

namespace support::posix {

// What a name leads to.
struct FollowedName {
  // The node itself, opened O_PATH (the caller closes it); -1 when nothing stands there, or when
  // the walk was refused.
  int fd = -1;
  // Where the node is, or is to be made: no link on the way, relative where the name is.
  std::string path;
  // errno of a refusal: EACCES for a link the rule forbids, ELOOP for too many links, or what
  // opening a component gave; 0 when the node was opened or is missing.
  int error = 0;
};

// Follows every symbolic link on the way to `path`, each component opened by the one before it
// without the kernel following any: a link in a sticky directory that others may write is
// followed only when it belongs to the running user or to the directory's owner.
FollowedName FollowLinks(const std::string& path);

// The path the kernel knows the node open at `fd` by; nothing without /proc, or for a node that
// has no path (a pipe, a socket).
std::optional<std::string> KernelName(int fd);

}  // namespace support::posix
