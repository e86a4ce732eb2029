// A child of the guardian from the request to its exec: only system calls between vfork and
// exec, since the child shares the guardian's memory until then.
#include "support/posix/processes/guardian_child.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
  if (!plan.directory.empty() && System().ChDir(plan.directory.c_str()) != 0) _exit(127);
  System().UMask(plan.umask);
  if (plan.output >= 0 && System().Dup2(plan.output, STDOUT_FILENO) < 0) _exit(127);
  if (plan.errors >= 0 && System().Dup2(plan.errors, STDERR_FILENO) < 0) _exit(127);
  System().SetRLimit(RLIMIT_FSIZE, &plan.file_size);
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
  System().Execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
  [[maybe_unused]] const ssize_t ignored =
      System().Write(STDERR_FILENO, plan.exec_failure.data(), plan.exec_failure.size());
  _exit(127);
}

ChildPlan PlanFrom(MessageReader& request) {
  ChildPlan plan;
  plan.path = request.Text();
  plan.argument_texts = request.Texts();
  plan.environment_texts = request.Texts();
  plan.directory = request.Text();
  plan.umask = static_cast<mode_t>(request.Number());
  plan.file_size.rlim_cur = plan.file_size.rlim_max = static_cast<rlim_t>(request.Number());
  plan.max_seconds = std::max<std::int64_t>(request.Number(), 0);
  const std::int64_t kept = request.Number();
  sigemptyset(&plan.kept_ignored);
  for (int signal_number = 1; signal_number < 63; ++signal_number) {
    if ((kept >> signal_number & 1) != 0) sigaddset(&plan.kept_ignored, signal_number);
  }
  plan.argv = NullEnded(plan.argument_texts);
  plan.envp = NullEnded(plan.environment_texts);
  plan.exec_failure = "updesc: cannot start " + plan.path + "\n";
  plan.parent = System().GetPid();
  return plan;
}

}  // namespace support::posix
