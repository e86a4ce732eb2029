// Child programs started directly, never through a shell, from the file found on PATH through
// directories no other user may change, with their limits; the guardian starts them and ends
// them with the run.
#include "support/children.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/console.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/names.h"
#include "support/posix/error_numbers.h"
#include "support/posix/file_identity.h"
#include "support/posix/processes/end_signals.h"
#include "support/posix/processes/guardian.h"
#include "support/posix/processes/trust.h"
#include "support/posix/retry.h"

extern char** environ;

namespace support {

using posix::Descriptor;
using posix::Distrust;
using posix::FollowTrusted;
using posix::RaiseSystemError;
using posix::RetryOnInterrupt;
using posix::System;
using posix::TrustedWay;

namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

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

bool MayExecute(const struct stat& status) {
  const uid_t me = System().GetEUid();
  const mode_t bits = me == 0                  ? S_IXUSR | S_IXGRP | S_IXOTH
                      : status.st_uid == me ? S_IXUSR
                                            : S_IXGRP | S_IXOTH;
  return (status.st_mode & bits) != 0;
}

// What following a program's path gives: the program open (O_PATH), or nothing, with the
// reason when it was skipped for want of trust.
struct Lookup {
  Descriptor program;
  std::string distrust;
};

// Follows the absolute `path` through trusted directories to a program this user may run and
// that may itself be trusted, and opens it.
Lookup OpenTrusted(std::string_view path) {
  TrustedWay way = FollowTrusted(path);
  // Out of descriptors, the search would say "not on PATH" of every archiver.
  if (way.error == EMFILE || way.error == ENFILE) {
    RaiseSystemError(way.error, Place::kRunCommand, std::string(path),
                     "cannot look for " + std::string(path));
  }
  if (way.end.get() < 0) return {{}, std::move(way.distrust)};
  struct stat status;
  if (System().FStat(way.end.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !MayExecute(status)) {
    return {};
  }
  if (std::string why = Distrust(status); !why.empty()) return {{}, why};
  return {std::move(way.end), {}};
}

// Whether `path` leads to a program this user may run, for saying what was skipped: a directory
// that is not trusted is named only where it holds the program asked for.
bool NamesAProgram(const std::string& path) {
  struct stat status;
  return System().Stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         MayExecute(status);
}

// The program found on PATH, open, and its path.
struct FoundProgram {
  std::string path;
  Descriptor program;
};

std::optional<FoundProgram> Find(std::string_view program) {
  if (program.empty() || program.find('\0') != std::string_view::npos) return std::nullopt;
  if (program.find('/') != std::string_view::npos) {
    std::string path(program);
    Descriptor fd(System().Open(path.c_str(), O_PATH | O_CLOEXEC, 0));
    struct stat status;
    if (fd.get() < 0 || System().FStat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !MayExecute(status)) {
      return std::nullopt;
    }
    return FoundProgram{std::move(path), std::move(fd)};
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
    Lookup found = OpenTrusted(path);
    if (found.program.get() >= 0) return FoundProgram{std::move(path), std::move(found.program)};
    if (!found.distrust.empty() && NamesAProgram(path)) {
      WarningLine("updesc: skipped " + path + " on PATH: " + found.distrust);
    }
  }
  return std::nullopt;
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
  std::optional<FoundProgram> found = Find(program);
  if (!found) return std::nullopt;
  return std::move(found->path);
}

RunOutcome RunCommand(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view stdout_file, const ChildLimits& limits,
                      const ChildPlace& place) {
  EndIfSignalled();
  std::optional<FoundProgram> found = Find(program);
  if (!found) return RunOutcome::kNotFound;

  posix::ChildRequest request;
  request.path = found->path;
  request.program = found->program.get();
  request.arguments.emplace_back(program);
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.environment = ChildEnvironment(limits.withheld_variables);
  Descriptor here;
  if (place.directory < 0) {
    here = Descriptor(System().Open(".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    if (here.get() < 0) {
      RaiseSystemError(errno, Place::kRunCommand, ".", "cannot start " + request.path);
    }
  }
  request.directory = place.directory >= 0 ? place.directory : here.get();
  request.handed_file = place.handed_file;
  // The guardian's umask may be another: it started earlier.
  request.umask = System().UMask(0);
  System().UMask(request.umask);
  request.max_file_bytes = FileSizeLimit(limits.max_file_bytes);
  request.max_seconds = std::max(limits.max_seconds, 0);
  request.max_cpu_seconds = std::max(limits.max_cpu_seconds, 0);
  posix::IgnoredEndSignals(request.kept_ignored);

  // What the run has shown comes before anything the child says.
  ConsoleFlush();
  const Descriptor output(stdout_file.empty() ? -1 : CreateFresh(stdout_file, Place::kRunCommand));
  const posix::ChildEnd end = posix::RunUnderGuardian(request, output.get());
  EndIfSignalled();
  if (end == posix::ChildEnd::kTimedOut) {
    WarningLine("updesc: " + std::string(program) + " did not end within " +
                std::to_string(limits.max_seconds) + " s and was stopped");
  } else if (end == posix::ChildEnd::kOutOfProcessorTime) {
    WarningLine("updesc: " + std::string(program) + " used " +
                std::to_string(limits.max_cpu_seconds) + " s of processor time and was stopped");
  }
  return RunOutcome::kStarted;
}

HandedFile HoldFileToHand(std::string_view name) {
  HandedFile file;
  const std::string path = HostPath(name);
  struct stat status;
  // A FIFO opened without O_NONBLOCK would wait for a writer; a device is not opened at all.
  if (System().Stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    file.refused = "is not a regular file";
    return file;
  }
  const int fd = RetryOnInterrupt([&] {
    return System().Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  });
  if (fd < 0) {
    file.refused = std::strerror(errno);
    return file;
  }
  if (System().FStat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    System().Close(fd);
    file.refused = "is not a regular file";
    return file;
  }
  file.fd = fd;
  file.bytes = status.st_size;
  file.identity = posix::IdentityOf(status);
  return file;
}

bool ReachedThroughProc(const HandedFile& file) {
  const std::string through = "/proc/self/fd/" + std::to_string(file.fd);
  struct stat seen;
  return file.fd >= 0 && System().Stat(through.c_str(), &seen) == 0 &&
         posix::IdentityOf(seen) == file.identity;
}

bool StillNamed(const HandedFile& file, std::string_view name) {
  struct stat named;
  return file.fd >= 0 && System().Stat(HostPath(name).c_str(), &named) == 0 &&
         posix::IdentityOf(named) == file.identity;
}

void ReleaseHandedFile(HandedFile& file) {
  if (file.fd >= 0) System().Close(file.fd);
  file.fd = -1;
}

void CreateFreshFile(std::string_view name) { System().Close(CreateFresh(name, Place::kOpenFile)); }

}  // namespace support
