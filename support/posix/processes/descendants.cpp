// A subreaper's descendants, found through /proc and ended: its children are killed and
// reaped until none is left, those inherited from children that died included.
#include "support/posix/processes/descendants.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/posix/retry.h"
#include "support/posix/system_calls.h"

namespace support::posix {

int OpenChildrenList() {
  // The process is one thread, whose number is the process's.
  const std::string children =
      "/proc/self/task/" + std::to_string(System().GetPid()) + "/children";
  return System().Open(children.c_str(), O_RDONLY | O_CLOEXEC, 0);
}

std::vector<pid_t> ChildrenListed(int list) {
  std::vector<pid_t> children;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = RetryOnInterrupt(
        [&] { return System().PRead(list, buffer, sizeof buffer, static_cast<off_t>(text.size())); });
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  pid_t pid = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      pid = pid * 10 + (c - '0');
    } else if (pid > 0) {
      children.push_back(pid);
      pid = 0;
    }
  }
  if (pid > 0) children.push_back(pid);
  return children;
}

void EndEveryChild(int list) {
  for (;;) {
    const pid_t reaped = System().WaitPid(-1, nullptr, WNOHANG);
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) continue;
    // None left (ECHILD), as after most children; or, without the list, none to be seen.
    if (reaped < 0 || list < 0) return;
    const std::vector<pid_t> children = ChildrenListed(list);
    for (const pid_t child : children) System().Kill(child, SIGKILL);
    if (children.empty()) {
      System().Poll(nullptr, 0, 1);  // one just inherited, not listed yet
    } else {
      RetryOnInterrupt([] { return System().WaitPid(-1, nullptr, 0); });
    }
  }
}

}  // namespace support::posix
