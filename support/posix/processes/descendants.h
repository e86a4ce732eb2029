// Ending every descendant of a child subreaper, which inherits the children of those that die.
// Included by support/posix/processes/*.cpp only.
#pragma once

#include <sys/types.h>

#include <vector>

namespace support::posix {

// The list of this process's children in /proc, opened; -1 without /proc.
int OpenChildrenList();

// The children that `list` (from OpenChildrenList) shows now, orphans of descendants included.
std::vector<pid_t> ChildrenListed(int list);

// Kills every child and reaps it, until none is left: a subreaper inherits the children of
// those that die, so it goes on until waitpid finds none. A child is its parent's until reaped,
// so its number cannot name another process meanwhile. Without `list` (-1) only the children
// that have ended are reaped.
void EndEveryChild(int list);

}  // namespace support::posix
