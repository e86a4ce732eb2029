// Child programs started directly, never through a shell, from PATH directories no other user
// may change, with their limits; the guardian starts them and ends them with the run.
#include "support/children.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/console.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/names.h"
#include "support/posix/error_numbers.h"
#include "support/posix/processes/end_signals.h"
#include "support/posix/processes/guardian.h"
#include "support/posix/retry.h"

extern char** environ;

namespace support {

using posix::DirectoryOf;
using posix::RaiseSystemError;
using posix::RetryOnInterrupt;
using posix::System;

namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return System().Stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         System().Access(path.c_str(), X_OK) == 0;
}

// This process's environment without the variables named in `withheld`.
std::vector<std::string> ChildEnvironment(std::span<const std::string_view> withheld) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(withheld.begin(), withheld.end(), name) == withheld.end()) {
      variables.emplace_back(text);
    }
  }
  return variables;
}

// Why a PATH directory or a program found in it is not to be trusted: it belongs to a user other
// than root and this one, or users other than its owner may write to it (in a sticky directory
// they cannot replace what is there). Empty when it may be trusted.
std::string Distrust(const std::string& path, bool directory) {
  struct stat status;
  if (System().Stat(path.c_str(), &status) != 0) return std::strerror(errno);
  if (status.st_uid != 0 && status.st_uid != System().GetEUid()) {
    return "it belongs to another user";
  }
  const bool sticky = directory && (status.st_mode & S_ISVTX) != 0;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) {
    return "users other than its owner may write to it";
  }
  return {};
}

// Why a link at `path` may lead elsewhere than its owner meant: a directory holding a link of
// its chain, or its target, that is not to be trusted (the first, the PATH entry's, is checked
// by the caller). Empty when there is none, or when `path` is no link.
std::string LinkChainDistrust(std::string path) {
  constexpr int kMostLinks = 40;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat status;
    if (System().LStat(path.c_str(), &status) != 0) return std::strerror(errno);
    if (!S_ISLNK(status.st_mode)) return {};
    char target[4096];
    const ssize_t length = System().ReadLink(path.c_str(), target, sizeof target);
    if (length < 0) return std::strerror(errno);
    if (static_cast<std::size_t>(length) == sizeof target) return std::strerror(ENAMETOOLONG);
    const std::string_view text(target, static_cast<std::size_t>(length));
    path = text.starts_with('/') ? std::string(text) : DirectoryOf(path) + "/" + std::string(text);
    const std::string directory = DirectoryOf(path);
    if (std::string why = Distrust(directory, true); !why.empty()) return directory + ": " + why;
  }
  return std::strerror(ELOOP);
}

// True when the program at `path` in `directory` may be started; else says on standard error
// why it is skipped.
bool Trusted(const std::string& directory, const std::string& path) {
  std::string why = Distrust(directory, true);
  if (!why.empty()) {
    why = directory + ": " + why;
  } else {
    why = Distrust(path, false);
  }
  if (why.empty()) why = LinkChainDistrust(path);
  if (why.empty()) return true;
  WarningLine("updesc: skipped " + path + " on PATH: " + why);
  return false;
}

// A new empty file at `name`: whatever entry stands there is removed first and never followed.
int CreateFresh(std::string_view name, Place place) {
  const std::string path = HostPath(name);
  if (System().Unlink(path.c_str()) != 0 && errno != ENOENT) {
    RaiseSystemError(errno, place, path, "cannot replace " + std::string(name));
  }
  const int fd = RetryOnInterrupt([&] {
    return System().Open(path.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  });
  if (fd < 0) RaiseSystemError(errno, place, path, "cannot create " + std::string(name));
  return fd;
}

rlim_t FileSizeLimit(std::int64_t wanted) {
  rlim_t limit = wanted < 0 ? 0 : static_cast<rlim_t>(wanted);
  struct rlimit current {};
  if (System().GetRLimit(RLIMIT_FSIZE, &current) == 0 && current.rlim_max != RLIM_INFINITY) {
    limit = std::min(limit, current.rlim_max);
  }
  return limit;
}

}  // namespace

std::optional<std::string> FindProgram(std::string_view program) {
  if (program.empty() || program.find('\0') != std::string_view::npos) return std::nullopt;
  if (program.find('/') != std::string_view::npos) {
    std::string path(program);
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
  const char* from_environment = std::getenv("PATH");
  const std::string_view search =
      from_environment != nullptr ? from_environment : kDefaultSearchPath;
  std::size_t at = 0;
  while (at <= search.size()) {
    const std::size_t end = std::min(search.find(':', at), search.size());
    const std::string_view directory = search.substr(at, end - at);
    at = end + 1;
    // An empty, "." or relative entry would mean the current directory, where the uploads are.
    if (directory.empty() || directory.front() != '/') continue;
    std::string path = std::string(directory) + "/" + std::string(program);
    if (IsExecutableFile(path) && Trusted(std::string(directory), path)) return path;
  }
  return std::nullopt;
}

RunOutcome RunCommand(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view stdout_file, const ChildLimits& limits,
                      std::string_view working_directory) {
  EndIfSignalled();
  std::optional<std::string> path = FindProgram(program);
  if (!path) return RunOutcome::kNotFound;

  posix::ChildRequest request;
  // The guardian works from the root directory.
  request.path = posix::FromHere(*path);
  request.arguments.emplace_back(program);
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.environment = ChildEnvironment(limits.withheld_variables);
  // The guardian's umask may be another: it started earlier.
  request.directory =
      posix::FromHere(working_directory.empty() ? "." : std::string(working_directory));
  request.umask = System().UMask(0);
  System().UMask(request.umask);
  request.max_file_bytes = FileSizeLimit(limits.max_file_bytes);
  request.max_seconds = std::max(limits.max_seconds, 0);
  posix::IgnoredEndSignals(request.kept_ignored);

  // What the run has shown comes before anything the child says.
  ConsoleFlush();
  const int output = stdout_file.empty() ? -1 : CreateFresh(stdout_file, Place::kRunCommand);
  posix::ChildEnd end;
  try {
    end = posix::RunUnderGuardian(request, output);
  } catch (...) {
    if (output >= 0) System().Close(output);
    throw;
  }
  if (output >= 0) System().Close(output);
  EndIfSignalled();
  if (end == posix::ChildEnd::kTimedOut) {
    WarningLine("updesc: " + std::string(program) + " did not end within " +
                std::to_string(limits.max_seconds) + " s and was stopped");
  }
  return RunOutcome::kStarted;
}

void CreateFreshFile(std::string_view name) { System().Close(CreateFresh(name, Place::kOpenFile)); }

}  // namespace support
