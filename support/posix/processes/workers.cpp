// Tasks spread over worker processes: each worker is handed one task at a time over a pipe and
// sends its result back over another, so a slow archive holds up one worker only. Processes,
// not threads: every run keeps its own files, console and children.
#include "support/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "support/children.h"
#include "support/console.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/posix/processes/end_signals.h"
#include "support/posix/retry.h"
#include "support/posix/system_calls.h"

namespace support {

using posix::RetryOnInterrupt;
using posix::System;

namespace {

bool WriteExactly(int fd, const void* data, std::size_t length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t wrote = RetryOnInterrupt([&] { return System().Write(fd, at, length); });
    if (wrote <= 0) return false;
    at += wrote;
    length -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool ReadExactly(int fd, void* data, std::size_t length) {
  char* at = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t got = RetryOnInterrupt([&] { return System().Read(fd, at, length); });
    if (got <= 0) return false;
    at += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// One result on the wire: its length, then its bytes.
bool SendResult(int fd, const std::string& result) {
  const std::uint64_t length = result.size();
  return WriteExactly(fd, &length, sizeof length) && WriteExactly(fd, result.data(), result.size());
}

std::optional<std::string> ReceiveResult(int fd) {
  std::uint64_t length = 0;
  if (!ReadExactly(fd, &length, sizeof length) || length > kMaxWorkerResult) return std::nullopt;
  std::string result(length, '\0');
  if (!ReadExactly(fd, result.data(), result.size())) return std::nullopt;
  return result;
}

// A worker ends as a run does, its guardian waited for, but without the run's end of files.
[[noreturn]] void EndWorker(int status) {
  ConsoleFlush();
  EndChildPrograms();
  _exit(status);
}

// The worker's life: tasks until the parent closes the pipe. An end signal ends the task with
// kInterrupted, and the worker with it; the parent then sees the result missing.
[[noreturn]] void ServeTasks(int tasks, int results, const WorkerTask& task) {
  // A listing killed outright takes its workers along; they then clean up as for any end signal.
  System().PrCtl(PR_SET_PDEATHSIG, SIGTERM);
  std::uint64_t index = 0;
  while (ReadExactly(tasks, &index, sizeof index)) {
    std::string result;
    try {
      result = task(static_cast<std::size_t>(index));
    } catch (...) {
      EndWorker(1);
    }
    if (!SendResult(results, result)) EndWorker(1);
  }
  EndWorker(0);
}

struct Worker {
  pid_t pid = -1;
  int tasks = -1;    // parent's write end
  int results = -1;  // parent's read end
  std::optional<std::size_t> busy_with;
};

void CloseIfOpen(int& fd) {
  if (fd >= 0) System().Close(fd);
  fd = -1;
}

void Dismiss(Worker& worker, int signal_number) {
  CloseIfOpen(worker.tasks);
  CloseIfOpen(worker.results);
  if (worker.pid <= 0) return;
  if (signal_number != 0) System().Kill(worker.pid, signal_number);
  RetryOnInterrupt([&] { return System().WaitPid(worker.pid, nullptr, 0); });
  worker.pid = -1;
}

// `others` are the workers already running: a new one must not hold their pipes open, or they
// would never see the end of their tasks.
Worker StartWorker(const WorkerTask& task, const std::vector<Worker>& others) {
  int to_worker[2];
  int from_worker[2];
  if (System().Pipe2(to_worker, O_CLOEXEC) != 0) {
    throw RunTimeError(kOutOfMemory, Place::kRunCommand,
                       std::string("cannot start a worker: ") + std::strerror(errno));
  }
  if (System().Pipe2(from_worker, O_CLOEXEC) != 0) {
    const int error = errno;
    System().Close(to_worker[0]);
    System().Close(to_worker[1]);
    throw RunTimeError(kOutOfMemory, Place::kRunCommand,
                       std::string("cannot start a worker: ") + std::strerror(error));
  }
  ConsoleFlush();
  const pid_t pid = System().Fork();
  if (pid == 0) {
    System().Close(to_worker[1]);
    System().Close(from_worker[0]);
    for (const Worker& other : others) {
      if (other.tasks >= 0) System().Close(other.tasks);
      if (other.results >= 0) System().Close(other.results);
    }
    ServeTasks(to_worker[0], from_worker[1], task);
  }
  const int fork_error = errno;
  System().Close(to_worker[0]);
  System().Close(from_worker[1]);
  Worker worker{pid, to_worker[1], from_worker[0], std::nullopt};
  if (pid < 0) {
    Dismiss(worker, 0);
    throw RunTimeError(kOutOfMemory, Place::kRunCommand,
                       std::string("cannot start a worker: ") + std::strerror(fork_error));
  }
  return worker;
}

// The parent's side: hands out tasks in order of their index, collects the results as they
// come and passes them on in that order.
class WorkerPool {
 public:
  WorkerPool(std::size_t count, int jobs, const WorkerTask& task, const WorkerResult& take,
             std::string_view lost)
      : count_(count), task_(task), take_(take), lost_(lost) {
    workers_.resize(static_cast<std::size_t>(jobs));
  }
  ~WorkerPool() {
    for (Worker& worker : workers_) Dismiss(worker, SIGTERM);
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Run() {
    for (Worker& worker : workers_) HandOut(worker);
    while (next_taken_ < count_) {
      AwaitResults();
      PassOnInOrder();
    }
  }

 private:
  void HandOut(Worker& worker) {
    if (next_handed_ >= count_) {
      CloseIfOpen(worker.tasks);
      return;
    }
    if (worker.pid <= 0) worker = StartWorker(task_, workers_);
    const std::uint64_t index = next_handed_;
    if (!WriteExactly(worker.tasks, &index, sizeof index)) {
      // A worker that died between tasks: its successor takes this one.
      Dismiss(worker, SIGKILL);
      worker = StartWorker(task_, workers_);
      if (!WriteExactly(worker.tasks, &index, sizeof index)) {
        throw RunTimeError(kOutOfMemory, Place::kRunCommand, "cannot hand a task to a worker");
      }
    }
    worker.busy_with = next_handed_++;
  }

  void AwaitResults() {
    std::vector<pollfd> ready;
    std::vector<Worker*> polled;
    for (Worker& worker : workers_) {
      if (!worker.busy_with) continue;
      ready.push_back({worker.results, POLLIN, 0});
      polled.push_back(&worker);
    }
    const int wake = posix::EndSignalWakeDescriptor();
    ready.push_back({wake, POLLIN, 0});
    if (System().Poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR) {
      throw RunTimeError(kOutOfMemory, Place::kRunCommand,
                         std::string("cannot wait for the workers: ") + std::strerror(errno));
    }
    EndIfSignalled();
    // A worker's own end signal wakes this pipe too; it is not this process's.
    if (wake >= 0 && (ready.back().revents & POLLIN) != 0) {
      char drained[64];
      while (System().Read(wake, drained, sizeof drained) > 0) {
      }
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (ready[i].revents != 0) Collect(*polled[i]);
    }
  }

  void Collect(Worker& worker) {
    const std::size_t index = *worker.busy_with;
    worker.busy_with.reset();
    std::optional<std::string> result = ReceiveResult(worker.results);
    if (!result) {
      Dismiss(worker, SIGKILL);
      result = lost_;
    }
    done_.emplace(index, std::move(*result));
    HandOut(worker);
  }

  void PassOnInOrder() {
    for (auto first = done_.begin(); first != done_.end() && first->first == next_taken_;
         first = done_.begin()) {
      take_(first->first, std::move(first->second));
      done_.erase(first);
      ++next_taken_;
    }
  }

  const std::size_t count_;
  const WorkerTask& task_;
  const WorkerResult& take_;
  const std::string lost_;
  std::vector<Worker> workers_;
  std::map<std::size_t, std::string> done_;
  std::size_t next_handed_ = 0;
  std::size_t next_taken_ = 0;
};

}  // namespace

int ProcessorCount() {
  cpu_set_t usable;
  if (System().SchedGetAffinity(0, sizeof usable, &usable) == 0) {
    return std::max(CPU_COUNT(&usable), 1);
  }
  const long online = System().SysConf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void RunInWorkers(std::size_t count, int jobs, const WorkerTask& task, const WorkerResult& take,
                  std::string_view lost) {
  if (count == 0) return;
  if (jobs <= 1 || count == 1) {
    for (std::size_t index = 0; index < count; ++index) {
      EndIfSignalled();
      take(index, task(index));
    }
    return;
  }
  WorkerPool pool(count, static_cast<int>(std::min<std::size_t>(count, jobs)), task, take, lost);
  pool.Run();
}

}  // namespace support
