// Child programs (the archivers) started straight from PATH under limits, and the private
// directory they work in. Built in support/posix/processes/.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_identity.h"

namespace support {

// What a child is held to; the caller decides every value.
struct ChildLimits {
  std::int64_t max_file_bytes = 0;  // the largest file it may write
  int max_seconds = 0;              // how long it may run before it is ended
  int max_cpu_seconds = 0;          // the processor time it may use before it is ended; 0: any
  std::span<const std::string_view> withheld_variables;  // not in its environment
};

// Where a child works, and a file it is handed open; every descriptor stays the caller's.
struct ChildPlace {
  int directory = -1;    // its current directory, open; -1: this process's
  int handed_file = -1;  // open in the child as kHandedDescriptor; -1: none
};
inline constexpr int kHandedDescriptor = 3;

// The full path of an executable `program` found on PATH, if any. Only absolute PATH entries
// are searched: an empty, "." or relative one would mean the directory of the uploads. The
// path is followed from the root, each link to its target: every directory on the way (those
// holding a link included) must belong to root or this user and be writable by no one else
// (unless it is sticky, as /tmp is, which keeps them from replacing what is in it), and so must
// the program. One that fails is skipped with a line on standard error naming the culprit.
std::optional<std::string> FindProgram(std::string_view program);

enum class RunOutcome { kNotFound, kStarted };

// Starts `program` (looked up on PATH) directly with `arguments`, never through a shell, from
// the file the search checked (opened once, so that nothing put in its place afterwards runs):
// standard input from /dev/null, a new session without a controlling terminal, the environment
// without the variables `limits` withholds, standard output discarded or written to
// `stdout_file` (created fresh: an existing file or link of that name is removed first, never
// followed), standard error passed on line by line as WarningLine writes it, in `place`, files,
// time and processor time limited by `limits`. Waits; the exit code is not read. When it ends,
// whatever it started is killed, in its session or out of it, and so is everything it started
// should this process be killed. kNotFound when no such program is on PATH (then `stdout_file`
// is not touched). An end signal (CatchEndSignals) during the wait kills the child and what it
// started and raises kInterrupted.
RunOutcome RunCommand(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view stdout_file, const ChildLimits& limits,
                      const ChildPlace& place = {});

// A file held open to be handed to a child, so that the child reads the file that was looked
// at, whatever stands at its name by then.
struct HandedFile {
  int fd = -1;
  std::int64_t bytes = 0;
  FileIdentity identity{};  // of the file held, while fd is open
  std::string refused;      // why it is not held: "is not a regular file", or the system's reason
};
inline constexpr std::string_view kHandedFileName = "/proc/self/fd/3";

// Opens `name` for reading without waiting (a FIFO or device is refused at once, unopened where
// it can be told by its name); fd -1 and `refused` when it is no regular file or cannot be
// opened.
HandedFile HoldFileToHand(std::string_view name);
// Whether a child reaches the held file as kHandedFileName: /proc shows this process's
// descriptors. (Asked only for a child to be started: the first look into /proc costs a run more
// than holding the file does.)
bool ReachedThroughProc(const HandedFile& file);
// Whether `name` still leads to the held file.
bool StillNamed(const HandedFile& file, std::string_view name);
// Closes it.
void ReleaseHandedFile(HandedFile& file);

// Creates a fresh empty `name` (an existing file or link removed first, never followed).
void CreateFreshFile(std::string_view name);

// A private directory made by MakePrivateDirectory: its name, for messages, and the descriptors
// it is used through, never its name.
struct PrivateDirectory {
  std::string path;
  int fd = -1;      // the directory, open
  int parent = -1;  // the directory it was made in, open
  std::string name;  // its name there
  // A name of the directory that leads through `fd` (/proc/self/fd/N), so that what is in it is
  // reached through the descriptor; its `path` where there is no /proc.
  std::string inside;
};

// A new directory only this user can enter (mode 0700), with a name no one can guess, under
// TMPDIR, or /tmp where TMPDIR, or a directory on the way to it, belongs to another user or
// others may change what is in it (a line on standard error says so: such a directory is no
// more used than such a PATH entry).
// Should this process be killed, it is removed all the same. Raises, with the reason, when it
// cannot be made.
PrivateDirectory MakePrivateDirectory();
// Removes a directory made by MakePrivateDirectory with everything in it, directories a child
// made included, through its descriptors; links are removed, never followed. A missing entry is
// not an error; what cannot be removed is left and the first failure raised. The descriptors
// are closed.
void RemovePrivateDirectory(PrivateDirectory& directory);
// Ends what watches over the children and the private directories: whatever they left running
// is killed, and a private directory not yet removed is removed before the call returns, which
// leaves no process of it in any state. EndRun calls it; the next RunCommand or
// MakePrivateDirectory starts over, with the system calls then in use.
void EndChildPrograms();

}  // namespace support
