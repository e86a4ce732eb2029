// A child of the guardian from the request to its exec: only system calls between vfork and
// exec, since the child shares the guardian's memory until then.
#include "support/posix/processes/guardian_child.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/children.h"
#include "support/posix/system_calls.h"

namespace support::posix {

namespace {

std::vector<char*> NullEnded(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// Starts the program from its descriptor; a script's interpreter then reads it as /dev/fd/N,
// which the descriptor must stay open for. Where that cannot be (no /proc), the path the search
// followed is used, once it leads to the same file.
void ExecTheProgram(const ChildPlan& plan) {
  System().FCntl(plan.program, F_SETFD, 0);
  System().ExecveAt(plan.program, "", plan.argv.data(), plan.envp.data(), AT_EMPTY_PATH);
  if (errno != ENOENT && errno != ENOSYS) return;
  struct stat opened;
  struct stat named;
  if (System().FStat(plan.program, &opened) != 0 || System().Stat(plan.path.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return;
  }
  System().Execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
}

void BecomeChild(const ChildPlan& plan) {
  // A child must not outlive a guardian that is killed; one gone before the request was made
  // is seen by the check after it.
  System().PrCtl(PR_SET_PDEATHSIG, SIGKILL);
  if (System().GetPPid() != plan.parent) _exit(127);
  if (plan.processors->chosen) {
    System().SchedSetAffinity(0, sizeof plan.processors->allowed, &plan.processors->allowed);
  }
  // A session of its own: no controlling terminal to prompt on, and one group to end.
  System().SetSid();
  if (System().FChDir(plan.directory) != 0) _exit(127);
  System().UMask(plan.umask);
  if (plan.output >= 0 && System().Dup2(plan.output, STDOUT_FILENO) < 0) _exit(127);
  if (plan.errors >= 0 && System().Dup2(plan.errors, STDERR_FILENO) < 0) _exit(127);
  if (plan.handed_file >= 0) {
    if (plan.handed_file == kHandedDescriptor) {
      System().FCntl(kHandedDescriptor, F_SETFD, 0);
    } else if (System().Dup2(plan.handed_file, kHandedDescriptor) < 0) {
      _exit(127);
    }
  }
  System().SetRLimit(RLIMIT_FSIZE, &plan.file_size);
  System().SetRLimit(RLIMIT_CPU, &plan.processor_time);
  const struct rlimit no_core {};
  System().SetRLimit(RLIMIT_CORE, &no_core);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&plan.kept_ignored, signal_number) == 1) continue;
    System().SigAction(signal_number, &default_action, nullptr);
  }
  sigset_t nothing_blocked;
  sigemptyset(&nothing_blocked);
  System().SigProcMask(SIG_SETMASK, &nothing_blocked, nullptr);
  ExecTheProgram(plan);
  [[maybe_unused]] const ssize_t ignored =
      System().Write(STDERR_FILENO, plan.exec_failure.data(), plan.exec_failure.size());
  _exit(127);
}

ChildPlan PlanFrom(MessageReader& request, PassedDescriptors& passed) {
  ChildPlan plan;
  plan.path = request.Text();
  plan.argument_texts = request.Texts();
  plan.environment_texts = request.Texts();
  plan.umask = static_cast<mode_t>(request.Number());
  plan.file_size.rlim_cur = plan.file_size.rlim_max = static_cast<rlim_t>(request.Number());
  plan.max_seconds = std::max<std::int64_t>(request.Number(), 0);
  const std::int64_t cpu_seconds = request.Number();
  // SIGXCPU at the limit, and a second later SIGKILL for a child that ignores it.
  plan.processor_time.rlim_cur = cpu_seconds > 0 ? static_cast<rlim_t>(cpu_seconds) : RLIM_INFINITY;
  plan.processor_time.rlim_max =
      cpu_seconds > 0 ? static_cast<rlim_t>(cpu_seconds) + 1 : RLIM_INFINITY;
  const std::int64_t kept = request.Number();
  sigemptyset(&plan.kept_ignored);
  for (int signal_number = 1; signal_number < 63; ++signal_number) {
    if ((kept >> signal_number & 1) != 0) sigaddset(&plan.kept_ignored, signal_number);
  }
  const bool has_output = request.Number() != 0;
  const bool has_handed_file = request.Number() != 0;
  plan.program = passed.Next();
  plan.directory = passed.Next();
  plan.output = has_output ? passed.Next() : -1;
  plan.handed_file = has_handed_file ? passed.Next() : -1;
  plan.argv = NullEnded(plan.argument_texts);
  plan.envp = NullEnded(plan.environment_texts);
  plan.exec_failure = "updesc: cannot start " + plan.path + "\n";
  plan.parent = System().GetPid();
  return plan;
}

}  // namespace support::posix
