// A child of the guardian: what it needs to start, and its start. Included by
// support/posix/processes/guardian*.cpp only.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/posix/processes/guardian.h"
#include "support/posix/processes/guardian_messages.h"

namespace support::posix {

// Everything a child needs, made before fork so that the child only makes system calls. The
// descriptors are the guardian's, passed with the request.
struct ChildPlan {
  std::string path;
  int program = -1;
  std::vector<std::string> argument_texts;
  std::vector<std::string> environment_texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string exec_failure;
  int directory = -1;
  int handed_file = -1;  // becomes kHandedDescriptor
  mode_t umask = 022;
  pid_t parent = 0;
  struct rlimit file_size {};
  struct rlimit processor_time {};
  std::int64_t max_seconds = 0;
  int output = -1;  // standard output, else the guardian's /dev/null
  int errors = -1;  // standard error, else the guardian's
  const Processors* processors = nullptr;
  sigset_t kept_ignored{};  // end signals the caller ignores, which the child ignores too
};

// The plan of a kRun request, read after its kind, with the descriptors passed along, for a
// child of this process.
ChildPlan PlanFrom(MessageReader& request, PassedDescriptors& passed);

// In the child forked (by vfork) to run `plan`: sets it up and execs the program; never returns.
[[noreturn]] void BecomeChild(const ChildPlan& plan);

}  // namespace support::posix
