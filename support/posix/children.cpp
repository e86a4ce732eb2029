// Child programs started directly, never through a shell, with their limits, ended with the run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <vector>

#include "support/os.h"
#include "support/posix/common.h"
#include "support/posix/end_signals.h"

extern char** environ;

namespace support {

using posix::RaiseSystemError;
using posix::RetryOnInterrupt;
using posix::System;

namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
// Archivers take extra options from these; an uploader's board must not be steered by them.
constexpr std::string_view kWithheldVariables[] = {"UNZIP", "UNZIPOPT", "ARJ_SW"};

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return System().Stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(std::begin(kWithheldVariables), std::end(kWithheldVariables), name) ==
        std::end(kWithheldVariables)) {
      variables.emplace_back(text);
    }
  }
  return variables;
}

std::vector<char*> NullEnded(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A descriptor numbered 3 or above, so that setting up 0 and 1 in the child cannot clobber it.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

int OpenNullDevice(int flags) {
  const int fd = AboveStandardStreams(open("/dev/null", flags | O_CLOEXEC));
  if (fd < 0) RaiseSystemError(errno, Place::kRunCommand, "/dev/null", "cannot open /dev/null");
  return fd;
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

// Everything the child needs, made before fork so the child only makes system calls.
struct ChildPlan {
  std::string path;
  std::vector<std::string> argument_texts;
  std::vector<std::string> environment_texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string exec_failure;
  std::string directory;
  pid_t parent = 0;
  struct rlimit file_size {};
  int input = -1;
  int output = -1;
  sigset_t kept_ignored{};  // end signals the caller ignores, which the archiver ignores too
};

[[noreturn]] void BecomeChild(const ChildPlan& plan) {
  // An archiver must not outlive a run that is killed; a parent gone before the request was
  // made is seen by the check after it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != plan.parent) _exit(127);
  // A session of its own: no controlling terminal to prompt on, and one group to end.
  setsid();
  if (!plan.directory.empty() && chdir(plan.directory.c_str()) != 0) _exit(127);
  if (dup2(plan.input, STDIN_FILENO) < 0 || dup2(plan.output, STDOUT_FILENO) < 0) _exit(127);
  setrlimit(RLIMIT_FSIZE, &plan.file_size);
  const struct rlimit no_core {};
  setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&plan.kept_ignored, signal_number) == 1) continue;
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t nothing_blocked;
  sigemptyset(&nothing_blocked);
  sigprocmask(SIG_SETMASK, &nothing_blocked, nullptr);
  execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
  [[maybe_unused]] const ssize_t ignored =
      write(STDERR_FILENO, plan.exec_failure.data(), plan.exec_failure.size());
  _exit(127);
}

rlim_t FileSizeLimit(std::int64_t wanted) {
  rlim_t limit = wanted < 0 ? 0 : static_cast<rlim_t>(wanted);
  struct rlimit current {};
  if (getrlimit(RLIMIT_FSIZE, &current) == 0 && current.rlim_max != RLIM_INFINITY) {
    limit = std::min(limit, current.rlim_max);
  }
  return limit;
}

using Deadline = std::chrono::steady_clock::time_point;

enum class ChildEnd { kEnded, kTimedOut, kEndSignal };

// True once the child has ended; it is left for waitpid, so its process group stays ours.
bool ChildHasEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return info.si_pid == pid;
}

// Without a pidfd: a look every 10 ms, woken at once by an end signal.
ChildEnd PollUntilEnded(pid_t pid, Deadline deadline) {
  pollfd wake = {posix::EndSignalWakeDescriptor(), POLLIN, 0};
  for (;;) {
    if (ChildHasEnded(pid)) return ChildEnd::kEnded;
    if (EndSignal() != 0) return ChildEnd::kEndSignal;
    if (std::chrono::steady_clock::now() >= deadline) return ChildEnd::kTimedOut;
    poll(&wake, 1, 10);
  }
}

int MillisecondsLeft(Deadline deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// Waits for the child to end, for the deadline or for an end signal, whichever comes first.
ChildEnd AwaitChild(pid_t pid, Deadline deadline) {
  const int pidfd = System().PidfdOpen(pid, 0);
  if (pidfd < 0) return PollUntilEnded(pid, deadline);
  ChildEnd end = ChildEnd::kTimedOut;
  for (;;) {
    if (EndSignal() != 0) {
      end = ChildEnd::kEndSignal;
      break;
    }
    const int left = MillisecondsLeft(deadline);
    pollfd ready[2] = {{pidfd, POLLIN, 0}, {posix::EndSignalWakeDescriptor(), POLLIN, 0}};
    const int result = poll(ready, 2, left);
    if (result > 0 && (ready[0].revents & POLLIN) != 0) {
      end = ChildEnd::kEnded;
      break;
    }
    if (result < 0 && errno != EINTR) {
      end = PollUntilEnded(pid, deadline);
      break;
    }
    if (result == 0 && left == 0) break;
  }
  close(pidfd);
  return end;
}

}  // namespace

int ChildTimeLimitFromEnvironment() {
  const int longest = ChildLimits{}.max_seconds;
  const char* text = std::getenv("UPDESC_CHILD_TIMEOUT");
  if (text == nullptr || *text == '\0') return longest;
  int seconds = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return longest;
    seconds = seconds * 10 + (*digit - '0');
    if (seconds >= longest) return longest;
  }
  return seconds > 0 ? seconds : longest;
}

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
    if (IsExecutableFile(path)) return path;
  }
  return std::nullopt;
}

RunOutcome RunCommand(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view stdout_file, const ChildLimits& limits,
                      std::string_view working_directory) {
  EndIfSignalled();
  std::optional<std::string> path = FindProgram(program);
  if (!path) return RunOutcome::kNotFound;

  ChildPlan plan;
  plan.path = std::move(*path);
  plan.argument_texts.emplace_back(program);
  plan.argument_texts.insert(plan.argument_texts.end(), arguments.begin(), arguments.end());
  plan.environment_texts = ChildEnvironment();
  plan.argv = NullEnded(plan.argument_texts);
  plan.envp = NullEnded(plan.environment_texts);
  plan.exec_failure = "updesc: cannot start " + plan.path + "\n";
  plan.directory = working_directory;
  plan.parent = getpid();
  posix::IgnoredEndSignals(plan.kept_ignored);
  plan.file_size.rlim_cur = plan.file_size.rlim_max = FileSizeLimit(limits.max_file_bytes);
  plan.input = OpenNullDevice(O_RDONLY);
  try {
    plan.output = stdout_file.empty()
                      ? OpenNullDevice(O_WRONLY)
                      : AboveStandardStreams(CreateFresh(stdout_file, Place::kRunCommand));
  } catch (...) {
    close(plan.input);
    throw;
  }

  ConsoleFlush();
  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(std::max(limits.max_seconds, 0));
  // Until the child has put the handlers back, an end signal stays pending for it.
  sigset_t end_signals;
  sigset_t previous;
  posix::EndSignalSet(end_signals);
  sigprocmask(SIG_BLOCK, &end_signals, &previous);
  const pid_t pid = fork();
  if (pid == 0) BecomeChild(plan);
  const int fork_error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(plan.input);
  close(plan.output);
  if (pid < 0) {
    throw RunTimeError(kOutOfMemory, Place::kRunCommand,
                       "cannot start " + plan.path + ": " + std::strerror(fork_error));
  }
  const ChildEnd end = AwaitChild(pid, deadline);
  // Whatever the child left running in its session must not write once the run goes on.
  kill(-pid, SIGKILL);
  if (end != ChildEnd::kEnded) kill(pid, SIGKILL);
  RetryOnInterrupt([&] { return waitpid(pid, nullptr, 0); });
  EndIfSignalled();
  if (end == ChildEnd::kTimedOut) {
    WarningLine("updesc: " + std::string(program) + " did not end within " +
                std::to_string(limits.max_seconds) + " s and was stopped");
  }
  return RunOutcome::kStarted;
}

void CreateFreshFile(std::string_view name) { close(CreateFresh(name, Place::kOpenFile)); }

}  // namespace support
