/*
 * Starts programs with fork and execve in a process group of their own, with a chosen environment,
 * directory and standard streams, and collects how they end. RunProgram reads the child's output
 * through two pipes until both close or the timeout passes. BackgroundProcess sends output to
 * files instead, so its caller carries on and calls Wait later. ChildSubreaper and the polling
 * helpers look through /proc at what such programs leave running.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/files.h"

extern char** environ;

namespace testing_support {

namespace {

// True when `assignments` (NAME=value) set the variable of `entry`.
bool SetIn(const std::vector<std::string>& assignments, const std::string& entry) {
  // The name keeps its "=", so an entry PATH=/bin is matched by PATH=/usr but not by PATHEXT=x.
  const std::string name = entry.substr(0, entry.find('=') + 1);
  for (const auto& assignment : assignments) {
    if (assignment.rfind(name, 0) == 0) return true;
  }
  return false;
}

// The test's own environment with the variables of `options` in place of the inherited ones:
// a child reads the first of two entries of one name.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::vector<std::string> assignments = options.environment;
  if (!options.path.empty()) assignments.push_back("PATH=" + options.path);
  std::vector<std::string> env = assignments;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!SetIn(assignments, *e)) env.emplace_back(*e);
  }
  return env;
}

// The pointers lead into the strings of `texts`, which must outlive the result and stay unchanged
// until execve. The closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // Everything that allocates is built before the fork, which leaves the child little more than
  // system calls to make before execve.
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = ChildEnvironment(options);
  auto argv = Pointers(argv_texts);
  auto envp = Pointers(env_texts);
  std::string directory = options.directory.string();

  // Closed before the fork, so that the child never sees a reader.
  if (options.stdout_reader_gone) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // With a group of its own, the child and the descendants that stay in it can be killed
    // together at the timeout by the negative pid.
    setpgid(0, 0);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Only the standard streams, so that a limit on descriptors means the same in every test.
    close_range(3, ~0U, 0);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end itself, reading that pipe would never reach its end.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::seconds(options.timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  // With the reader gone, out_pipe[0] is -1. poll skips negative descriptors, so only standard
  // error is left to count.
  int open_pipes = out_pipe[0] >= 0 ? 2 : 1;
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The deadline covers the whole run, not each wait. A descendant that keeps a pipe open also
    // keeps this loop going after the program itself has ended.
    if (left <= 0) {
      kill(-pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read like data, since bytes may still be waiting in the pipe; the end shows
      // only when read returns 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // Descriptors are still open here only when the timeout cut the loop short.
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const ProcessOptions& options,
                                     const std::filesystem::path& output_prefix)
    : out_(output_prefix.string() + ".out"), err_(output_prefix.string() + ".err") {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = ChildEnvironment(options);
  auto argv = Pointers(argv_texts);
  auto envp = Pointers(env_texts);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A test may end the run's whole group, as a board's shell does.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed setup step ends the child with 126, a failed execve with 127, as shells report
    // them. _exit skips the exit handlers and stream buffers copied from the test.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        (!options.directory.empty() && chdir(options.directory.c_str()) != 0)) {
      _exit(126);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

BackgroundProcess::~BackgroundProcess() {
  // Once reaped, the pid may belong to another process, so it is signalled only while Wait has not
  // run.
  if (!ended_) {
    kill(pid_, SIGKILL);
    Wait(10);
  }
}

int BackgroundProcess::Wait(int seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  // With WNOHANG, waitpid gives 0 as long as the child is running.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= give_up) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ended_ = true;
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives -9.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string BackgroundProcess::Out() const { return ReadFile(out_); }
std::string BackgroundProcess::Err() const { return ReadFile(err_); }

namespace {

// True while /proc shows `pid` as a process that has not ended (a zombie has ended).
bool ProcessAlive(const std::string& pid) {
  std::string text;
  try {
    text = ReadFile(std::filesystem::path("/proc") / pid / "stat");
  } catch (const std::runtime_error&) {
    return false;
  }
  // The state letter follows the name in parentheses, which may itself contain ")" or spaces. In
  // "42 (a) b) Z 1" the last ")" is therefore the one that counts, and Z stands two places after
  // it.
  const std::size_t name_end = text.rfind(')');
  return name_end == std::string::npos || text.compare(name_end + 2, 1, "Z") != 0;
}

}  // namespace

ChildSubreaper::ChildSubreaper() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("no PR_SET_CHILD_SUBREAPER");
}

ChildSubreaper::~ChildSubreaper() {
  // Children go first, while this process still inherits the orphans that killing them creates.
  EndChildren();
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::vector<int> ChildSubreaper::Children() const {
  const std::string list = ReadFile("/proc/self/task/" + std::to_string(gettid()) + "/children");
  std::vector<int> children;
  std::size_t at = 0;
  while (at < list.size()) {
    // The pids are separated by spaces: "12 345 " gives 12 and 345, and the space at the end adds
    // nothing.
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (end > at) children.push_back(std::stoi(list.substr(at, end - at)));
    at = end + 1;
  }
  return children;
}

std::vector<int> ChildSubreaper::LiveChildren() {
  // This takes any ended child, so a BackgroundProcess whose exit status matters has to be waited
  // for first. The loop stops at 0 (some still run) or -1 (none left).
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return Children();
}

void ChildSubreaper::EndChildren() {
  // Killing a child hands its own children to this process, so the list is read again until it is
  // empty. A chain of three takes three rounds.
  for (;;) {
    const std::vector<int> children = Children();
    if (children.empty()) return;
    for (const int child : children) kill(child, SIGKILL);
    for (const int child : children) waitpid(child, nullptr, 0);
  }
}

bool ProcessEndsWithin(const std::string& pid, std::chrono::milliseconds limit) {
  return HoldsWithin(limit, [&] { return !ProcessAlive(pid); });
}

bool HoldsWithin(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock, so even a limit of zero looks once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string UpdescBinary() {
  const char* from_environment = std::getenv("UPDESC_BINARY");
  // The environment variable, when set, wins over the path compiled in.
  return from_environment != nullptr ? from_environment : UPDESC_BINARY;
}

ProcessResult RunUpdesc(const std::vector<std::string>& arguments, const ProcessOptions& options) {
  return RunProgram(UpdescBinary(), arguments, options);
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // A last line without "\n" still counts, while a final "\n" adds no empty line: "a\n\nb\n"
    // gives "a", "" and "b".
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace testing_support
