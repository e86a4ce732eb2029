// The guardian itself: a child subreaper in a process group of its own, so that whatever its
// children start, even in a new session, stays its descendant and is ended with them; when the
// run's end of the socket closes (the run has ended, or died), it kills every descendant,
// removes the private directories the run has not and exits.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/posix/descriptor.h"
#include "support/posix/processes/descendants.h"
#include "support/posix/processes/end_signals.h"
#include "support/posix/processes/guardian.h"
#include "support/posix/processes/guardian_child.h"
#include "support/posix/processes/guardian_messages.h"
#include "support/posix/retry.h"
#include "support/posix/system_calls.h"
#include "support/terminal_text.h"

namespace support::posix {

namespace {

// Signals the guardian ignores: the end signals reach the run, which then closes its socket;
// the others would stop or end it before it has cleaned up.
constexpr int kIgnored[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGPIPE,
                            SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP};
constexpr int kSocket = STDERR_FILENO + 1;

// Milliseconds on the monotonic clock.
using Deadline = std::int64_t;

Deadline MonotonicMilliseconds() {
  timespec now{};
  System().ClockGetTime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// A descriptor closed when it goes out of scope.
struct Owned {
  int fd = -1;
  ~Owned() {
    if (fd >= 0) System().Close(fd);
  }
};

// True once the child has ended; it is left for waitpid, so its process group stays ours.
bool ChildHasEnded(pid_t pid) {
  siginfo_t info{};
  if (System().WaitId(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return info.si_pid == pid;
}

int MillisecondsLeft(Deadline deadline) {
  return static_cast<int>(std::clamp<std::int64_t>(deadline - MonotonicMilliseconds(), 0, INT_MAX));
}

// The guardian's own text for the sysop, written as it is: the console buffer it was forked
// with belongs to the run.
void Warn(const std::string& text) {
  const std::string line = ErrorLineText("updesc: " + text) + "\n";
  [[maybe_unused]] const ssize_t ignored = System().Write(STDERR_FILENO, line.data(), line.size());
}

// /dev/null as the standard stream `fd`, which every child inherits; false when it cannot be.
bool NullAs(int fd, int flags) {
  const int null = System().Open("/dev/null", flags, 0);
  if (null < 0) return false;
  if (null != fd) {
    System().Dup2(null, fd);
    System().Close(null);
  }
  return true;
}

enum class Wake { kEnded, kTimedOut, kStopped, kRunGone, kNothing };

// A private directory in the guardian's care: its name in the directory it is made in, held
// open, so that a rename of that directory does not keep it from being removed.
struct WatchedDirectory {
  std::string path;  // as the run named it, for messages
  Descriptor base;   // -1 where it did not come: then `path` is what is removed
  std::string name;

  void Remove() const {
    if (base.get() >= 0) {
      RemoveDirectoryTree(base.get(), name, path);
    } else {
      RemoveDirectoryTree(AT_FDCWD, path, path);
    }
  }
};

class Guardian {
 public:
  // Opened once the inherited descriptors are closed, and held: finding the descendants needs
  // no new descriptor.
  Guardian(bool null_streams, const Processors& processors)
      : null_streams_(null_streams), processors_(processors), children_(OpenChildrenList()) {}

  // Serves the run's requests until its end of the socket closes.
  void Serve();
  // Every descendant killed, every directory removed.
  void EndEverything();

 private:
  bool Reply(MessageWriter& reply) { return SendFrame(kSocket, reply.Frame()); }
  bool Fail(const RunTimeError& error);
  // The directory of `path` out of the guardian's care; nothing when it was not in it.
  std::optional<WatchedDirectory> Release(const std::string& path);
  void RemoveDirectory(MessageReader& request);
  // False when the run went away meanwhile.
  bool Run(MessageReader& request, PassedDescriptors& passed);
  Wake AwaitChild(pid_t pid, Deadline deadline);
  Wake ReadDuringRun();

  bool null_streams_;  // the children's standard input and output are /dev/null
  Processors processors_;
  int children_ = -1;  // the list of this process's children in /proc, read anew each time
  std::vector<WatchedDirectory> directories_;  // to remove at the end
  Owned child_errors_;  // the next child's standard error, else it has the guardian's
};

bool Guardian::Fail(const RunTimeError& error) {
  MessageWriter reply(MessageKind::kFailed);
  reply.Number(error.number()).Number(error.place()).Text(error.detail());
  return Reply(reply);
}

void Guardian::Serve() {
  for (;;) {
    std::string payload;
    PassedDescriptors passed;
    if (!ReceiveMessage(kSocket, payload, passed)) return;
    MessageReader request(payload);
    bool go_on = true;
    try {
      switch (request.Kind()) {
        case MessageKind::kWatchDirectory: {
          std::string path = request.Text();
          std::string name = request.Text();
          directories_.push_back({std::move(path), Descriptor(passed.Take()), std::move(name)});
          break;
        }
        case MessageKind::kReleaseDirectory:
          Release(request.Text());
          break;
        case MessageKind::kRemoveDirectory:
          RemoveDirectory(request);
          break;
        case MessageKind::kChildErrors:
          if (child_errors_.fd >= 0) System().Close(child_errors_.fd);
          child_errors_.fd = passed.Take();
          break;
        case MessageKind::kRun:
          go_on = Run(request, passed);
          break;
        default:  // a stop that came after the child had ended
          break;
      }
    } catch (const RunTimeError& error) {
      go_on = Fail(error);
    } catch (const std::bad_alloc&) {
      go_on = Fail(RunTimeError(kOutOfMemory, Place::kRunCommand, "out of memory"));
    }
    if (!go_on) return;
  }
}

std::optional<WatchedDirectory> Guardian::Release(const std::string& path) {
  const auto found =
      std::find_if(directories_.begin(), directories_.end(),
                   [&](const WatchedDirectory& watched) { return watched.path == path; });
  if (found == directories_.end()) return std::nullopt;
  WatchedDirectory released = std::move(*found);
  directories_.erase(found);
  return released;
}

void Guardian::RemoveDirectory(MessageReader& request) {
  const std::string path = request.Text();
  const std::optional<WatchedDirectory> watched = Release(path);
  if (watched) {
    watched->Remove();
  } else {
    RemoveDirectoryTree(AT_FDCWD, path, path);
  }
  MessageWriter reply(MessageKind::kDone);
  Reply(reply);
}

bool Guardian::Run(MessageReader& request, PassedDescriptors& passed) {
  Owned errors;
  std::swap(errors.fd, child_errors_.fd);
  ChildPlan plan = PlanFrom(request, passed);
  plan.errors = errors.fd;
  plan.processors = &processors_;
  if (!null_streams_) {
    throw RunTimeError(kDeviceFault, Place::kRunCommand, "cannot open /dev/null for " + plan.path);
  }
  if (plan.program < 0 || plan.directory < 0) {
    throw RunTimeError(kDeviceFault, Place::kRunCommand, "cannot start " + plan.path);
  }
  pid_t pid = -1;
  int fork_error = 0;
  {
    // Until the child has put the handlers back, an end signal stays pending for it.
    const EndSignalsBlocked blocked;
    // vfork: the child only makes system calls until it execs, and sparing the copy of this
    // process's memory halves what starting it costs.
    pid = vfork();
    if (pid == 0) BecomeChild(plan);
    fork_error = errno;
  }
  passed.CloseAll();
  System().Close(errors.fd);
  errors.fd = -1;
  if (pid < 0) {
    throw RunTimeError(kOutOfMemory, Place::kRunCommand,
                       "cannot start " + plan.path + ": " + std::strerror(fork_error));
  }
  // vfork returns once the child has called exec: its time starts now, however long a busy
  // machine took to get it there.
  const Deadline deadline = MonotonicMilliseconds() + std::int64_t{plan.max_seconds} * 1000;
  const Wake end = AwaitChild(pid, deadline);
  // Whatever the child left running in its session must not write once the run goes on.
  System().Kill(-pid, SIGKILL);
  if (end != Wake::kEnded) System().Kill(pid, SIGKILL);
  int status = 0;
  RetryOnInterrupt([&] { return System().WaitPid(pid, &status, 0); });
  EndEveryChild(children_);
  if (end == Wake::kRunGone) return false;
  const bool out_of_time = WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU;
  MessageWriter reply(MessageKind::kDone);
  reply.Number(static_cast<std::int64_t>(end == Wake::kTimedOut    ? ChildEnd::kTimedOut
                                         : end == Wake::kStopped   ? ChildEnd::kEndSignal
                                         : out_of_time             ? ChildEnd::kOutOfProcessorTime
                                                                   : ChildEnd::kEnded));
  return Reply(reply);
}

Wake Guardian::ReadDuringRun() {
  std::string payload;
  PassedDescriptors passed;
  if (!ReceiveMessage(kSocket, payload, passed)) return Wake::kRunGone;
  MessageReader message(payload);
  return message.Kind() == MessageKind::kStop ? Wake::kStopped : Wake::kNothing;
}

// Waits for the child to end, for the deadline, or for word from the run, whichever comes
// first. Without a pidfd the child is looked at every 10 ms.
Wake Guardian::AwaitChild(pid_t pid, Deadline deadline) {
  Owned pidfd{System().PidfdOpen(pid, 0)};
  for (;;) {
    if (pidfd.fd < 0 && ChildHasEnded(pid)) return Wake::kEnded;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return ChildHasEnded(pid) ? Wake::kEnded : Wake::kTimedOut;
    pollfd ready[2] = {{kSocket, POLLIN, 0}, {pidfd.fd, POLLIN, 0}};
    const int result = System().Poll(ready, 2, pidfd.fd >= 0 ? left : std::min(left, 10));
    if (result < 0 && errno != EINTR) {
      System().Close(pidfd.fd);
      pidfd.fd = -1;
      continue;
    }
    if (result <= 0) continue;
    if ((ready[1].revents & POLLIN) != 0) return Wake::kEnded;
    if (ready[0].revents != 0) {
      const Wake said = ReadDuringRun();
      if (said != Wake::kNothing) return said;
    }
  }
}

void Guardian::EndEverything() {
  EndEveryChild(children_);
  for (const WatchedDirectory& directory : directories_) {
    try {
      directory.Remove();
    } catch (const RunTimeError& error) {
      Warn(error.detail());
    }
  }
  directories_.clear();
}

// The guardian's process: its own group (a kill of the run's group leaves it to clean up), a
// subreaper, its signals, only its socket and standard streams open, and the root directory as
// its own (it holds no other busy). True when the children's standard input and output are
// /dev/null.
bool BecomeGuardian(int socket) {
  System().SetPGid(0, 0);
  [[maybe_unused]] const int rooted = System().ChDir("/");
  System().PrCtl(PR_SET_CHILD_SUBREAPER, 1);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  for (const int signal_number : kIgnored) System().SigAction(signal_number, &action, nullptr);
  action.sa_handler = SIG_DFL;
  System().SigAction(SIGCHLD, &action, nullptr);
  sigset_t nothing_blocked;
  sigemptyset(&nothing_blocked);
  System().SigProcMask(SIG_SETMASK, &nothing_blocked, nullptr);
  if (socket != kSocket) {
    System().Dup3(socket, kSocket, O_CLOEXEC);
    System().Close(socket);
  }
  System().CloseRange(kSocket + 1, ~0U, 0);
  const bool null_streams = NullAs(STDIN_FILENO, O_RDONLY) && NullAs(STDOUT_FILENO, O_WRONLY);
  if (System().FCntl(STDERR_FILENO, F_GETFD, 0) < 0) NullAs(STDERR_FILENO, O_WRONLY);
  return null_streams;
}

}  // namespace

void GuardianMain(int socket, const Processors& processors) {
  try {
    const bool null_streams = BecomeGuardian(socket);
    Guardian guardian(null_streams, processors);
    guardian.Serve();
    guardian.EndEverything();
  } catch (...) {
    // What is left goes to the run, which ends it on seeing this end.
    System().CloseRange(0, ~0U, 0);
    _exit(1);
  }
  // Done: nothing of the run's is held while the process ends.
  System().CloseRange(0, ~0U, 0);
  _exit(0);
}

}  // namespace support::posix
