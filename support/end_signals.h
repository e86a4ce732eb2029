// SIGTERM, SIGINT and SIGHUP noted, so that the run ends as every error ends. Built in
// support/posix/processes/.
#pragma once

namespace support {

// Holds SIGTERM, SIGINT and SIGHUP back until CatchEndSignals, for the program's first moments
// (its libraries starting up): one that arrives meanwhile is caught then.
void HoldEndSignals();
// From now on SIGTERM, SIGINT and SIGHUP only note that the run is to end (a second one changes
// nothing): child waits wake at once, and EndIfSignalled raises. They are unblocked; one the
// caller ignores stays ignored, and so it is for the children. SIGPIPE and SIGXFSZ are ignored,
// so that a write to a pipe nobody reads, or past the file-size limit, fails as a write does.
void CatchEndSignals();
// The first end signal caught, 0 while there is none.
int EndSignal();
// Raises kInterrupted once an end signal has been caught.
void EndIfSignalled();

}  // namespace support
