// Starting an archiver: the first candidate on PATH, in the run's private directory, the
// archive's path made safe to hand over.
#include "driver/child_programs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "support/children.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/name_rules.h"
#include "support/names.h"
#include "support/text.h"

namespace driver {

namespace {

// Only letters, digits, ".", "_", "-" (the portable file-name characters) and "/" pass as they
// are: archivers expand "*?[]" themselves, arj takes "\" for "/", and no list of what else some
// archiver rewrites can be complete.
bool NeedsPlainName(std::string_view path) {
  return !std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-' || c == '/';
  });
}

// The name's extension, which some archivers take the type from, with a ".tar" before it
// (".tar.gz").
std::string Extension(std::string_view path) {
  const std::string_view name = support::LastComponent(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  constexpr std::size_t kTar = 4;
  if (dot >= kTar && support::SameIgnoringCase(name.substr(dot - kTar, kTar), ".tar")) {
    return std::string(name.substr(dot - kTar));
  }
  return std::string(name.substr(dot));
}

// Why `archive` is not handed over as the file at `name`, or empty. The archiver reads the
// held file whatever stands at the name; but an entry written for the name would then describe
// another file.
std::string HandOverRefusal(const support::HandedFile& archive,
                            const std::optional<support::FileIdentity>& surveyed,
                            std::string_view name) {
  if (archive.fd < 0) return archive.refused;
  if (surveyed == archive.identity && support::StillNamed(archive, name)) return {};
  const support::EntryKind now = support::TargetKindOf(name);
  return now == support::EntryKind::kRegular || now == support::EntryKind::kMissing
             ? "was replaced after it was read"
             : "is not a regular file";
}

std::string CandidateNames(const std::vector<Candidate>& candidates) {
  std::string names;
  for (const auto& candidate : candidates) {
    if (!names.empty()) names += ", ";
    names += candidate.program;
  }
  return names;
}

}  // namespace

int ArchiverTimeLimit() {
  const char* text = std::getenv(kTimeLimitVariable);
  if (text == nullptr || *text == '\0') return kArchiverTimeLimit;
  int seconds = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return kArchiverTimeLimit;
    seconds = seconds * 10 + (*digit - '0');
    if (seconds >= kArchiverTimeLimit) return kArchiverTimeLimit;
  }
  return seconds > 0 ? seconds : kArchiverTimeLimit;
}

int ArchiverCpuLimit(std::int64_t archive_bytes) {
  const std::int64_t seconds =
      kArchiverCpuSeconds + std::max<std::int64_t>(archive_bytes, 0) / kArchiverCpuBytes;
  return static_cast<int>(std::min<std::int64_t>(seconds, ArchiverTimeLimit()));
}

support::ChildLimits ArchiverLimits(std::int64_t archive_bytes) {
  return {.max_file_bytes = kArchiverFileLimit,
          .max_seconds = ArchiverTimeLimit(),
          .max_cpu_seconds = ArchiverCpuLimit(archive_bytes),
          .withheld_variables = kWithheldVariables};
}

support::LockWait DescriptionLockWait() {
  support::LockWait wait;
  const int seconds = ArchiverTimeLimit();
  if (seconds < kArchiverTimeLimit) wait.limit = std::chrono::seconds(seconds);
  return wait;
}

WorkDirectory::~WorkDirectory() {
  support::ReleaseHandedFile(archive_);
  if (!directory_) return;
  try {
    support::RemovePrivateDirectory(*directory_);
  } catch (const support::RunTimeError& error) {
    // The run's result stands; what is left is private and under the temporary directory.
    support::WarningLine("updesc: " + error.detail());
  }
}

const std::string& WorkDirectory::Path() {
  if (!directory_) directory_ = support::MakePrivateDirectory();
  return directory_->inside;
}

int WorkDirectory::Descriptor() {
  Path();
  return directory_->fd;
}

void WorkDirectory::HoldArchive(std::string_view path) {
  support::ReleaseHandedFile(archive_);
  archive_ = support::HoldFileToHand(path);
}

std::optional<std::size_t> RunFirstAvailable(const std::vector<Candidate>& candidates,
                                             std::string_view stdout_name, WorkDirectory& work) {
  const support::ChildLimits limits = ArchiverLimits(work.Archive().bytes);
  const std::string& directory = work.Path();
  const std::string stdout_file =
      stdout_name.empty() ? std::string() : directory + "/" + std::string(stdout_name);
  const support::ChildPlace place = {.directory = work.Descriptor(),
                                     .handed_file = work.Archive().fd};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (support::RunCommand(candidates[i].program, candidates[i].arguments, stdout_file, limits,
                            place) == support::RunOutcome::kStarted) {
      return i;
    }
  }
  support::WarningLine("updesc: no archiver found on PATH (tried " + CandidateNames(candidates) +
                       ")");
  return std::nullopt;
}

std::optional<std::string> ArchiveArgument(std::string_view caller_path,
                                           const std::optional<support::FileIdentity>& surveyed,
                                           WorkDirectory& work) {
  const support::HandedFile& archive = work.Archive();
  if (const std::string refused = HandOverRefusal(archive, surveyed, caller_path);
      !refused.empty()) {
    support::WarningLine("updesc: " + std::string(caller_path) + " " + refused);
    return std::nullopt;
  }
  const std::string absolute = support::AbsolutePath(caller_path);
  const bool through_proc = support::ReachedThroughProc(archive);
  if (!through_proc && !NeedsPlainName(absolute)) return absolute;
  // Archivers take the type from the name, and some add an extension to a name without one.
  const std::string name = "archive" + Extension(absolute);
  const std::string link = work.Path() + "/" + name;
  // The verifier and the extractor each ask for it, and the child before may have left anything
  // under that name.
  support::RemoveEntry(link);
  support::MakeSymbolicLink(through_proc ? support::kHandedFileName : absolute, link);
  // The archiver works in the directory.
  return name;
}

}  // namespace driver
