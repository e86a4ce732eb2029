// The guardian of a run's children: a process forked on first need that watches over the private
// directories and starts the archivers on the run's request. It is their subreaper, so every
// process they start stays its descendant; when the run ends or dies (its end of the socket
// closes), it kills them all, removes the directories and exits. Included by support/posix/*.cpp.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace support::posix {

// Everything the guardian needs to start one child.
struct ChildRequest {
  std::string path;                      // the program, found on PATH
  std::vector<std::string> arguments;    // its argv, the program's name first
  std::vector<std::string> environment;  // NAME=value
  std::string directory;                 // its current directory; empty keeps the guardian's
  std::uint64_t max_file_bytes = 0;      // RLIMIT_FSIZE
  int max_seconds = 0;                   // then it is ended
  sigset_t kept_ignored{};               // end signals it ignores, as the caller does
};

enum class ChildEnd { kEnded, kTimedOut, kEndSignal };

// Starts the request under the guardian, standard output to `output` (else /dev/null), and
// waits: an end signal caught meanwhile ends the child at once. Whatever it ended by, nothing it
// started is left running. Raises when it cannot be started.
ChildEnd RunUnderGuardian(const ChildRequest& request, int output);

// Starts the guardian of this process unless it runs.
void StartGuardian();
bool GuardianRuns();

// The guardian takes `path`, a private directory just made, into its care: it removes it should
// the run end without doing so. Does not wait for it.
void WatchDirectory(const std::string& path);
// The run has removed `path` itself. Does not wait for the guardian.
void ReleaseDirectory(const std::string& path);
// The guardian removes `path`, with the descriptors it has to spare where this process has
// run out; raises what it could not remove.
void RemoveDirectoryUnderGuardian(const std::string& path);

// Ends the guardian of this process, if any, and waits for it: what it still watches over is
// killed and removed.
void EndGuardian();

// `fd` moved to a number above the standard streams (close-on-exec), so that a run started with
// them closed cannot send its console output into it; -1 stays -1.
int AboveStandardStreams(int fd);

// ---- Inside the guardian --------------------------------------------------------------------

// The guardian's life, on its end of the socket; it never returns.
[[noreturn]] void GuardianMain(int socket);

// mkdtemp under `base`, mode 0700. Raises, with the real reason, when it cannot be made.
std::string MakeDirectoryIn(const std::string& base);

// Removes `path` and what is in it, links removed, never followed (a link at `path` itself
// included), as far as it can; raises the first failure. A missing `path` is not one.
void RemoveDirectoryTree(const std::string& path);

}  // namespace support::posix
