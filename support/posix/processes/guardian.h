// The guardian of a run's children: a process forked on first need that watches over the private
// directories and starts the archivers on the run's request. It is their subreaper, so every
// process they start stays its descendant; when the run ends or dies (its end of the socket
// closes), it kills them all, removes the directories and exits. Private to processes/.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/children.h"

namespace support::posix {

// Everything the guardian needs to start one child; the descriptors stay the caller's.
struct ChildRequest {
  std::string path;                      // the program as found on PATH, for messages
  int program = -1;                      // the program, open: what is started
  std::vector<std::string> arguments;    // its argv, the program's name first
  std::vector<std::string> environment;  // NAME=value
  int directory = -1;                    // its current directory, open
  int handed_file = -1;                  // its kHandedDescriptor, -1: none
  mode_t umask = 022;
  std::uint64_t max_file_bytes = 0;  // RLIMIT_FSIZE
  int max_seconds = 0;               // then it is ended
  int max_cpu_seconds = 0;           // RLIMIT_CPU, 0: none
  sigset_t kept_ignored{};           // end signals it ignores, as the caller does
};

enum class ChildEnd { kEnded, kTimedOut, kEndSignal, kOutOfProcessorTime };

// Starts the request under the guardian, standard output to `output` (else /dev/null), and
// waits, writing the lines of the child's standard error as WarningLine does: an end signal
// caught meanwhile ends the child at once. Whatever it ended by, nothing it started is left
// running. Raises when it cannot be started.
ChildEnd RunUnderGuardian(const ChildRequest& request, int output);

// Starts the guardian of this process unless it runs.
void StartGuardian();
bool GuardianRuns();

// The guardian takes `path`, a private directory about to be made as `name` in the directory
// open as `base_fd`, into its care: should the run end without removing it, it removes it
// through its own copy of that descriptor, wherever that directory has been moved meanwhile.
// Does not wait for it.
void WatchDirectory(const std::string& path, int base_fd, const std::string& name);
// The run has removed `path` itself. Does not wait for the guardian.
void ReleaseDirectory(const std::string& path);
// The guardian removes `path`, with the descriptors it has to spare where this process has
// run out; raises what it could not remove.
void RemoveDirectoryUnderGuardian(const std::string& path);

// Ends the guardian of this process, if any, and waits for its end: it kills whatever descendant
// is left and removes the private directories the run has not. One that was killed has left
// its descendants to this process, their subreaper since the guardian started: they are ended
// here.
void EndGuardian();

// `path` as seen from this process's current directory, made absolute for the guardian, which
// works from the root directory; unchanged when the current directory has no name any more.
std::string FromHere(const std::string& path);

// `fd` moved to a number above the standard streams (close-on-exec), so that a run started with
// them closed cannot send its console output into it; -1 stays -1.
int AboveStandardStreams(int fd);

// ---- Inside the guardian --------------------------------------------------------------------

// Where the guardian runs: on the run's processor, where handing over between the two costs
// least; its children get the run's processors back.
struct Processors {
  bool chosen = false;  // false: one processor only, or none to be learnt; nothing is changed
  int run = -1;         // the run's processor
  cpu_set_t allowed{};  // the run's processors
};

// The guardian's life, on its end of the socket; it never returns.
[[noreturn]] void GuardianMain(int socket, const Processors& processors);

// ---- The private directory, on either side --------------------------------------------------

// A new directory with a name no one can guess in `base`, open as `base_fd`, mode 0700, which
// the guardian is told of before it is made: a kill at any moment, even while it is being made,
// leaves none. It keeps `base_fd`. Raises, with the real reason, when it cannot be made.
PrivateDirectory MakeWatchedDirectoryIn(const std::string& base, int base_fd);

// Removes `name` in the directory open as `parent` (AT_FDCWD: `name` is a path) and what is in
// it, links removed, never followed (a link at `name` itself included), as far as it can; raises
// the first failure, naming `shown`. A missing `name` is not one.
void RemoveDirectoryTree(int parent, const std::string& name, const std::string& shown);

}  // namespace support::posix
