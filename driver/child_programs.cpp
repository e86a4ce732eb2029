// Starting an archiver: the first candidate on PATH, the archive's path made safe to hand over.
#include "driver/child_programs.h"

#include "support/os.h"

namespace driver {

namespace {

bool NeedsPlainName(std::string_view path) {
  return path.find_first_of("*?[]") != std::string_view::npos;
}

std::string Extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(path.substr(dot));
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

std::optional<std::size_t> RunFirstAvailable(const std::vector<Candidate>& candidates,
                                             std::string_view stdout_file) {
  support::ChildLimits limits;
  limits.max_seconds = support::ChildTimeLimitFromEnvironment();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (support::RunCommand(candidates[i].program, candidates[i].arguments, stdout_file, limits) ==
        support::RunOutcome::kStarted) {
      return i;
    }
  }
  support::WarningLine("updesc: no archiver found on PATH (tried " + CandidateNames(candidates) +
                       ")");
  if (!stdout_file.empty()) support::CreateFreshFile(stdout_file);
  return std::nullopt;
}

ArchiveArgument::ArchiveArgument(std::string_view caller_path) {
  std::string host = support::HostPath(caller_path);
  if (NeedsPlainName(host)) {
    private_directory_ = support::MakePrivateDirectory();
    path_ = private_directory_ + "/archive" + Extension(host);
    support::MakeSymbolicLink(support::AbsolutePath(host), path_);
  } else if (!host.empty() && host[0] == '-') {
    path_ = "./" + host;
  } else {
    path_ = host;
  }
}

ArchiveArgument::~ArchiveArgument() {
  if (private_directory_.empty()) return;
  try {
    support::RemovePrivateDirectory(private_directory_);
  } catch (const support::RunTimeError&) {
    // A leftover link in the temporary directory is harmless.
  }
}

}  // namespace driver
