// Starting the archivers: candidate programs tried in order, in a private directory of the run,
// and the archive handed over so that nothing in an uploaded name can act as an option or a
// pattern, and nothing put in its place can be read.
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
// The processor time an archiver may use, in seconds: kArchiverCpuSeconds, and one more for each
// kArchiverCpuBytes of the archive, all of which a solid archive may hold before the member.
// The slowest archiver unpacks a solid 7Z many times faster than that; one that spins on a
// damaged upload is ended within seconds.
inline constexpr int kArchiverCpuSeconds = 10;
inline constexpr std::int64_t kArchiverCpuBytes = 4 * 1024 * 1024;

// kArchiverTimeLimit, or the fewer seconds kTimeLimitVariable gives as a plain positive number.
int ArchiverTimeLimit();

// The processor-time limit for an archive of `archive_bytes`, never more than
// ArchiverTimeLimit().
int ArchiverCpuLimit(std::int64_t archive_bytes);

// The limits above for an archive of `archive_bytes`, with the time limits as ArchiverTimeLimit
// and ArchiverCpuLimit say.
support::ChildLimits ArchiverLimits(std::int64_t archive_bytes);

// How long a change of the description file or the listing waits for its lock: as long as its
// holder keeps it (a board's import may hold it long), unless kTimeLimitVariable shortens the
// archivers' time limit, which then bounds this wait too.
support::LockWait DescriptionLockWait();

struct Candidate {
  std::string program;
  std::vector<std::string> arguments;
};

// The run's private directory, where its children work and leave their files, and the archive
// they are handed: the directory is made on first use (mode 0700, under TMPDIR or /tmp) and
// removed with everything in it when the object ends; the archive is held open from HoldArchive,
// before the survey reads it, to the end.
class WorkDirectory {
 public:
  WorkDirectory() = default;
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  // A name of the directory that leads through its descriptor (its path where there is no
  // /proc), made by the first call.
  const std::string& Path();
  // The directory, open; made by the first call.
  int Descriptor();
  // Holds the archive at `path` open for the archivers (one held before is let go), or notes
  // why it cannot be: held from before the survey opens it, it is the file the survey read
  // exactly when the two are one file.
  void HoldArchive(std::string_view path);
  // The archive held for the archivers; fd -1 before HoldArchive.
  const support::HandedFile& Archive() const { return archive_; }

 private:
  std::optional<support::PrivateDirectory> directory_;
  support::HandedFile archive_{.refused = "was not held for the archivers"};
};

// Starts the first candidate found on PATH in `work`, handed the archive `work` holds, standard
// output to the file `stdout_name` there (or discarded when empty), with the limits for
// archivers, and returns its place in `candidates`. When none is installed, says so on standard
// error and returns nothing.
std::optional<std::size_t> RunFirstAvailable(const std::vector<Candidate>& candidates,
                                             std::string_view stdout_name, WorkDirectory& work);

// The archive as an archiver argument: a link in `work` leading to the file `work` holds, which
// the archiver opens whatever stands at `caller_path` by then. Without /proc, its absolute path,
// still leading to that file; one with any character but letters, digits, ".", "_", "-" and "/"
// (which archivers may expand or rewrite: *, ?, [, ], \ and others) becomes a link with a plain
// name in `work`. Nothing, said on standard error, when the file held is not the one the survey
// read (`surveyed`), or `caller_path` no longer leads to it ("was replaced after it was read";
// "is not a regular file" where a FIFO, device or directory now stands there, unopened), or it
// was not held ("is not a regular file", or the system's reason).
std::optional<std::string> ArchiveArgument(std::string_view caller_path,
                                           const std::optional<support::FileIdentity>& surveyed,
                                           WorkDirectory& work);

}  // namespace driver
