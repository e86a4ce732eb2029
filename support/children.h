// Child programs (the archivers) started straight from PATH under limits, and the private
// directory they work in. Built in support/posix/processes/.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// What a child is held to; the caller decides every value.
struct ChildLimits {
  std::int64_t max_file_bytes = 0;  // the largest file it may write
  int max_seconds = 0;              // how long it may run before it is ended
  std::span<const std::string_view> withheld_variables;  // not in its environment
};

// The full path of an executable `program` found on PATH, if any. Only absolute PATH entries
// are searched: an empty, "." or relative one would mean the directory of the uploads. A
// program that belongs to a user other than root and this one, or that users other than its
// owner may write, is skipped with a line on standard error, and so is one in such a
// directory (unless it is sticky, as /tmp is, which keeps them from replacing the program).
std::optional<std::string> FindProgram(std::string_view program);

enum class RunOutcome { kNotFound, kStarted };

// Starts `program` (looked up on PATH) directly with `arguments`, never through a shell: standard
// input from /dev/null, a new session without a controlling terminal, the environment without
// the variables `limits` withholds, standard output discarded or written to `stdout_file` (created
// fresh: an existing file or link of that name is removed first, never followed), standard error
// passed through, the current directory `working_directory` when one is given, files limited and
// time limited by `limits`. Waits; the exit code is not read. When it ends, whatever it started
// is killed, in its session or out of it, and so is everything it started should this process
// be killed. kNotFound when no such program is on PATH (then `stdout_file` is not touched). An
// end signal (CatchEndSignals) during the wait kills the child and what it started and raises
// kInterrupted.
RunOutcome RunCommand(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view stdout_file, const ChildLimits& limits,
                      std::string_view working_directory = {});

// Creates a fresh empty `name` (an existing file or link removed first, never followed).
void CreateFreshFile(std::string_view name);

// A new directory only this user can enter (mode 0700), under TMPDIR or else /tmp. Should this
// process be killed, it is removed all the same. Raises, with the reason, when it cannot be made.
std::string MakePrivateDirectory();
// Removes a directory made by MakePrivateDirectory with everything in it, directories a child
// made included; links are removed, never followed. A missing directory is not an error; what
// cannot be removed is left and the first failure raised.
void RemovePrivateDirectory(std::string_view directory);
// Ends what watches over the children and the private directories: whatever they left running
// is killed, and a private directory not yet removed is removed before the call returns, which
// leaves no process of it in any state. EndRun calls it; the next RunCommand or
// MakePrivateDirectory starts over, with the system calls then in use.
void EndChildPrograms();

}  // namespace support
