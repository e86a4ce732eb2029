// What the child programs need of the end signals: the signals themselves, and a descriptor that
// turns readable once one has arrived. Included by support/posix/*.cpp only.
#pragma once

#include <signal.h>

namespace support::posix {

// SIGTERM, SIGINT and SIGHUP.
void EndSignalSet(sigset_t& set);

// The end signals whose action is to be ignored, as the caller left them.
void IgnoredEndSignals(sigset_t& set);

// The read end of the self-pipe the signal handler writes to; -1 before CatchEndSignals.
int EndSignalWakeDescriptor();

}  // namespace support::posix
