// The run's side of the guardian: started on the first request, asked over a socket, ended with
// the run. A process forked from the run (a test's death test) starts a guardian of its own.
#include "support/posix/processes/guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support/children.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/posix/error_numbers.h"
#include "support/posix/processes/child_errors.h"
#include "support/posix/processes/descendants.h"
#include "support/posix/processes/end_signals.h"
#include "support/posix/processes/guardian_messages.h"
#include "support/posix/retry.h"

namespace support::posix {

namespace {

struct GuardianState {
  pid_t pid = -1;
  int socket = -1;
  pid_t owner = -1;                  // the process that started it
  std::vector<std::string> watched;  // private directories it would remove at the end
};

GuardianState& Guardian() {
  static GuardianState state;
  return state;
}

// `path` is no longer one the guardian would remove.
void Unwatch(const std::string& path) {
  std::vector<std::string>& watched = Guardian().watched;
  watched.erase(std::remove(watched.begin(), watched.end(), path), watched.end());
}

Processors TheRunsProcessors() {
  Processors processors;
  processors.run = System().SchedGetCpu();
  processors.chosen =
      processors.run >= 0 && processors.run < CPU_SETSIZE &&
      System().SchedGetAffinity(0, sizeof processors.allowed, &processors.allowed) == 0 &&
      CPU_ISSET(processors.run, &processors.allowed) && CPU_COUNT(&processors.allowed) > 1;
  return processors;
}

// The guardian keeps to the run's processor: the two hand over to each other there at the cost
// of a switch, where waking another processor costs many times that.
void KeepToTheRunsProcessor(pid_t pid, const Processors& processors) {
  if (!processors.chosen) return;
  cpu_set_t run;
  CPU_ZERO(&run);
  CPU_SET(processors.run, &run);
  System().SchedSetAffinity(pid, sizeof run, &run);
}

}  // namespace

// The guardian this process started; one inherited through a fork is its parent's and is let go.
bool GuardianRuns() {
  GuardianState& guardian = Guardian();
  if (guardian.socket >= 0 && guardian.owner != System().GetPid()) {
    System().Close(guardian.socket);
    guardian = {};
  }
  return guardian.socket >= 0;
}

void StartGuardian() {
  if (GuardianRuns()) return;
  int ends[2];
  if (System().SocketPair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    RaiseSystemError(errno, Place::kRunCommand, "", "cannot start the guardian of the archivers");
  }
  ends[0] = AboveStandardStreams(ends[0]);
  ends[1] = AboveStandardStreams(ends[1]);
  if (ends[0] < 0 || ends[1] < 0) {
    const int error = errno;
    for (int end : ends) {
      if (end >= 0) System().Close(end);
    }
    RaiseSystemError(error, Place::kRunCommand, "", "cannot start the guardian of the archivers");
  }
  const Processors processors = TheRunsProcessors();
  // Should the guardian be killed, what it watches over comes to this process, which ends it.
  System().PrCtl(PR_SET_CHILD_SUBREAPER, 1);
  pid_t pid = -1;
  int fork_error = 0;
  {
    // Until the guardian has set its own signals, one meant for the run stays pending for the run.
    const EndSignalsBlocked blocked;
    pid = System().Fork();
    if (pid == 0) {
      System().Close(ends[0]);
      GuardianMain(ends[1], processors);
    }
    fork_error = errno;
    if (pid > 0) {
      // The guardian sets its group as well; whichever comes first, it is in a group of its own
      // before the run goes on, so that no kill of the run's group reaches it.
      System().SetPGid(pid, pid);
      KeepToTheRunsProcessor(pid, processors);
    }
  }
  System().Close(ends[1]);
  if (pid < 0) {
    System().Close(ends[0]);
    throw RunTimeError(
        kOutOfMemory, Place::kRunCommand,
        std::string("cannot start the guardian of the archivers: ") + std::strerror(fork_error));
  }
  Guardian() = {pid, ends[0], System().GetPid(), {}};
}

namespace {

int Socket() {
  StartGuardian();
  return Guardian().socket;
}

[[noreturn]] void RaiseLost() {
  EndGuardian();
  throw RunTimeError(kDeviceFault, Place::kRunCommand, "the guardian of the archivers has ended");
}

// Waits for the reply to a request to run a child, passing on what the child writes to its
// standard error meanwhile; an end signal caught meanwhile asks the guardian to end the child
// now.
void AwaitRunReply(int socket, ChildErrors& errors) {
  bool stop_sent = false;
  for (;;) {
    if (!stop_sent && EndSignal() != 0) {
      MessageWriter stop(MessageKind::kStop);
      stop_sent = true;
      if (!SendFrame(socket, stop.Frame())) return;  // the read that follows says so
    }
    // poll passes over an entry of -1.
    pollfd ready[3] = {{socket, POLLIN, 0},
                       {errors.ReadEnd(), POLLIN, 0},
                       {stop_sent ? -1 : EndSignalWakeDescriptor(), POLLIN, 0}};
    const int result = System().Poll(ready, 3, -1);
    if (result > 0 && ready[0].revents != 0) return;
    if (result > 0 && ready[1].revents != 0) errors.TakeWhatIsThere();
    if (result < 0 && errno != EINTR) return;
  }
}

// The reply on `socket`; one that reports a failure raises it.
std::string Reply(int socket) {
  std::string payload;
  PassedDescriptors none;
  if (!ReceiveMessage(socket, payload, none)) RaiseLost();
  MessageReader reply(payload);
  if (reply.Kind() == MessageKind::kFailed) {
    const auto number = static_cast<int>(reply.Number());
    const auto place = static_cast<Place>(reply.Number());
    throw RunTimeError(number, place, reply.Text());
  }
  return payload;
}

std::string Ask(MessageWriter& request) {
  const int socket = Socket();
  if (!SendFrame(socket, request.Frame())) RaiseLost();
  return Reply(socket);
}

std::int64_t SignalMask(const sigset_t& set) {
  std::int64_t mask = 0;
  for (int signal_number = 1; signal_number < 63; ++signal_number) {
    if (sigismember(&set, signal_number) == 1) mask |= std::int64_t{1} << signal_number;
  }
  return mask;
}

}  // namespace

int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = System().FCntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  System().Close(fd);
  errno = error;
  return moved;
}

ChildEnd RunUnderGuardian(const ChildRequest& request, int output) {
  std::vector<int> passed = {request.program, request.directory};
  if (output >= 0) passed.push_back(output);
  if (request.handed_file >= 0) passed.push_back(request.handed_file);
  MessageWriter message(MessageKind::kRun);
  message.Text(request.path)
      .Texts(request.arguments)
      .Texts(request.environment)
      .Number(request.umask)
      .Number(static_cast<std::int64_t>(request.max_file_bytes))
      .Number(request.max_seconds)
      .Number(request.max_cpu_seconds)
      .Number(SignalMask(request.kept_ignored))
      .Number(output >= 0)
      .Number(request.handed_file >= 0);
  const int socket = Socket();
  ChildErrors errors;
  MessageWriter stream(MessageKind::kChildErrors);
  const int error_end[] = {errors.WriteEnd()};
  if (!SendFrame(socket, stream.Frame(), error_end)) RaiseLost();
  errors.CloseWriteEnd();
  if (!SendFrame(socket, message.Frame(), passed)) RaiseLost();
  AwaitRunReply(socket, errors);
  // The guardian replies once the child and all it started have ended.
  errors.Finish();
  const std::string payload = Reply(socket);
  MessageReader reply(payload);
  reply.Kind();
  return static_cast<ChildEnd>(reply.Number());
}

void WatchDirectory(const std::string& path, int base_fd, const std::string& name) {
  MessageWriter request(MessageKind::kWatchDirectory);
  request.Text(FromHere(path)).Text(name);
  const int passed[] = {base_fd};
  if (!SendFrame(Socket(), request.Frame(), passed)) RaiseLost();
  Guardian().watched.push_back(FromHere(path));
}

void ReleaseDirectory(const std::string& path) {
  if (!GuardianRuns()) return;
  MessageWriter request(MessageKind::kReleaseDirectory);
  request.Text(FromHere(path));
  SendFrame(Guardian().socket, request.Frame());
  Unwatch(FromHere(path));
}

void RemoveDirectoryUnderGuardian(const std::string& path) {
  MessageWriter request(MessageKind::kRemoveDirectory);
  request.Text(FromHere(path));
  Unwatch(FromHere(path));
  Ask(request);
}

std::string FromHere(const std::string& path) {
  if (path.starts_with('/')) return path;
  char here[PATH_MAX];
  if (System().GetCwd(here, sizeof here) == nullptr) return path;
  return path == "." ? std::string(here) : std::string(here) + "/" + path;
}

void EndGuardian() {
  if (!GuardianRuns()) return;
  GuardianState& guardian = Guardian();
  // Its end of the socket closing tells the guardian to end what is left and exit. It is waited
  // for, so that no zombie of it outlives the run.
  System().Close(guardian.socket);
  int status = 0;
  const pid_t ended =
      RetryOnInterrupt([&] { return System().WaitPid(guardian.pid, &status, 0); });
  // One killed, or one that could not finish, has left its descendants to this process.
  if (ended == guardian.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    const int list = OpenChildrenList();
    EndEveryChild(list);
    if (list >= 0) System().Close(list);
  }
  guardian = {};
}

}  // namespace support::posix

namespace support {

void EndChildPrograms() { posix::EndGuardian(); }

}  // namespace support
