// What the child programs need of the end signals: the signals themselves, and a descriptor that
// turns readable once one has arrived. Included by support/posix/ only.
#pragma once

#include <signal.h>

namespace support::posix {

// SIGTERM, SIGINT and SIGHUP.
void EndSignalSet(sigset_t& set);

// The end signals whose action is to be ignored, as the caller left them.
void IgnoredEndSignals(sigset_t& set);

// The read end of the self-pipe the signal handler writes to; -1 before CatchEndSignals.
int EndSignalWakeDescriptor();

// While alive, the end signals are blocked, and so they are in a child forked meanwhile: around a
// fork, one that arrives stays pending until the process it is for has set its handlers. The
// mask before comes back at the end.
class EndSignalsBlocked {
 public:
  EndSignalsBlocked();
  ~EndSignalsBlocked();
  EndSignalsBlocked(const EndSignalsBlocked&) = delete;
  EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace support::posix
