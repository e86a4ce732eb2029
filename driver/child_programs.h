// Starting the archivers: candidate programs tried in order, in a private directory of the run,
// and the archive's path handed over so that nothing in an uploaded name can act as an option
// or a pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/children.h"
#include "support/replace.h"

namespace driver {

// What every archiver is held to (bench/program_settings.cpp prints kWithheldVariables and
// kArchiverTimeLimit for the bench scripts). Archivers take extra options from these variables,
// and an uploader's board must not be steered by them.
inline constexpr std::string_view kWithheldVariables[] = {"UNZIP", "UNZIPOPT", "ARJ_SW"};
// The largest file an archiver may write; a member stated larger is not extracted.
inline constexpr std::int64_t kArchiverFileLimit = 16 * 1024 * 1024;
// The longest an archiver may run, in seconds; the variable may only shorten it.
inline constexpr int kArchiverTimeLimit = 300;
inline constexpr const char* kTimeLimitVariable = "UPDESC_CHILD_TIMEOUT";

// kArchiverTimeLimit, or the fewer seconds kTimeLimitVariable gives as a plain positive number.
int ArchiverTimeLimit();

// The limits above, with the time limit as ArchiverTimeLimit says.
support::ChildLimits ArchiverLimits();

// How long a change of the description file or the listing waits for its lock: as long as its
// holder keeps it (a board's import may hold it long), unless kTimeLimitVariable shortens the
// archivers' time limit, which then bounds this wait too.
support::LockWait DescriptionLockWait();

struct Candidate {
  std::string program;
  std::vector<std::string> arguments;
};

// The run's private directory, where its children work and leave their files: made on first
// use (mode 0700, under TMPDIR or /tmp) and removed with everything in it when the object ends.
class WorkDirectory {
 public:
  WorkDirectory() = default;
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  // The directory's path, made by the first call.
  const std::string& Path();

 private:
  std::string path_;
};

// Starts the first candidate found on PATH in `work`, standard output to the file `stdout_name`
// there (or discarded when empty), with the limits for archivers, and returns its place in
// `candidates`. When none is installed, says so on standard error and returns nothing.
std::optional<std::size_t> RunFirstAvailable(const std::vector<Candidate>& candidates,
                                             std::string_view stdout_name, WorkDirectory& work);

// The archive's absolute path as an archiver argument; a path with any character but letters,
// digits, ".", "_", "-" and "/" (which archivers may expand or rewrite: *, ?, [, ], \ and
// others) becomes a link with a plain name in `work`.
std::string ArchiveArgument(std::string_view caller_path, WorkDirectory& work);

}  // namespace driver
