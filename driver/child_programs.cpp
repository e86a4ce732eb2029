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

std::string Extension(std::string_view path) {
  const std::string_view name = support::LastComponent(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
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

support::ChildLimits ArchiverLimits() {
  return {.max_file_bytes = kArchiverFileLimit,
          .max_seconds = ArchiverTimeLimit(),
          .withheld_variables = kWithheldVariables};
}

support::LockWait DescriptionLockWait() {
  support::LockWait wait;
  const int seconds = ArchiverTimeLimit();
  if (seconds < kArchiverTimeLimit) wait.limit = std::chrono::seconds(seconds);
  return wait;
}

WorkDirectory::~WorkDirectory() {
  if (path_.empty()) return;
  try {
    support::RemovePrivateDirectory(path_);
  } catch (const support::RunTimeError& error) {
    // The run's result stands; what is left is private and under the temporary directory.
    support::WarningLine("updesc: " + error.detail());
  }
}

const std::string& WorkDirectory::Path() {
  if (path_.empty()) path_ = support::MakePrivateDirectory();
  return path_;
}

std::optional<std::size_t> RunFirstAvailable(const std::vector<Candidate>& candidates,
                                             std::string_view stdout_name, WorkDirectory& work) {
  const support::ChildLimits limits = ArchiverLimits();
  const std::string& directory = work.Path();
  const std::string stdout_file =
      stdout_name.empty() ? std::string() : directory + "/" + std::string(stdout_name);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (support::RunCommand(candidates[i].program, candidates[i].arguments, stdout_file, limits,
                            directory) == support::RunOutcome::kStarted) {
      return i;
    }
  }
  support::WarningLine("updesc: no archiver found on PATH (tried " + CandidateNames(candidates) +
                       ")");
  return std::nullopt;
}

std::string ArchiveArgument(std::string_view caller_path, WorkDirectory& work) {
  const std::string absolute = support::AbsolutePath(caller_path);
  if (!NeedsPlainName(absolute)) return absolute;
  const std::string link = work.Path() + "/archive" + Extension(absolute);
  // The verifier and the extractor each ask for it, and the child before may have left anything
  // under that name.
  support::RemoveEntry(link);
  support::MakeSymbolicLink(absolute, link);
  return link;
}

}  // namespace driver
