// SIGTERM, SIGINT and SIGHUP: the handler only notes the signal and wakes a waiting run through a
// self-pipe, so the run ends the way every error ends, with its files and children cleaned up.
// A signal the caller ignores stays ignored, by the run and by its archiver. SIGPIPE and SIGXFSZ
// are ignored, so that a write they would end the process on fails as a write.
#include "support/posix/processes/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/end_signals.h"
#include "support/errors.h"
#include "support/posix/processes/guardian.h"
#include "support/posix/system_calls.h"

namespace support {

using posix::System;

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t end_signal = 0;
int wake_pipe[2] = {-1, -1};

extern "C" void NoteEndSignal(int signal_number) {
  const int saved_errno = errno;
  if (end_signal == 0) end_signal = signal_number;
  // A full pipe is awake already.
  [[maybe_unused]] const ssize_t ignored = System().Write(wake_pipe[1], "", 1);
  errno = saved_errno;
}

void MakeWakePipe() {
  int ends[2];
  if (System().Pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  wake_pipe[0] = posix::AboveStandardStreams(ends[0]);
  wake_pipe[1] = posix::AboveStandardStreams(ends[1]);
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

}  // namespace

namespace posix {

int EndSignalWakeDescriptor() { return wake_pipe[0]; }

void EndSignalSet(sigset_t& set) {
  sigemptyset(&set);
  for (int signal_number : kEndSignals) sigaddset(&set, signal_number);
}

EndSignalsBlocked::EndSignalsBlocked() {
  sigset_t end_signals;
  EndSignalSet(end_signals);
  System().SigProcMask(SIG_BLOCK, &end_signals, &previous_);
}

EndSignalsBlocked::~EndSignalsBlocked() { System().SigProcMask(SIG_SETMASK, &previous_, nullptr); }

void IgnoredEndSignals(sigset_t& set) {
  sigemptyset(&set);
  for (int signal_number : kEndSignals) {
    struct sigaction current {};
    if (System().SigAction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN) {
      sigaddset(&set, signal_number);
    }
  }
}

}  // namespace posix

void HoldEndSignals() {
  sigset_t end_signals;
  posix::EndSignalSet(end_signals);
  System().SigProcMask(SIG_BLOCK, &end_signals, nullptr);
}

void CatchEndSignals() {
  if (wake_pipe[0] < 0) MakeWakePipe();
  struct sigaction action {};
  action.sa_handler = NoteEndSignal;
  posix::EndSignalSet(action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A caller that ignores one (nohup, a job started in the background) means the run to go on.
  sigset_t ignored;
  posix::IgnoredEndSignals(ignored);
  for (int signal_number : kEndSignals) {
    if (sigismember(&ignored, signal_number) != 1) {
      System().SigAction(signal_number, &action, nullptr);
    }
  }
  // A caller's mask would hold them back until an archiver had ended.
  sigset_t end_signals;
  posix::EndSignalSet(end_signals);
  System().SigProcMask(SIG_UNBLOCK, &end_signals, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  System().SigAction(SIGPIPE, &ignore, nullptr);
  System().SigAction(SIGXFSZ, &ignore, nullptr);
}

int EndSignal() { return end_signal; }

void EndIfSignalled() {
  const int signal_number = end_signal;
  if (signal_number == 0) return;
  throw RunTimeError(kInterrupted, Place::kSignal,
                     std::string("stopped by ") + SignalName(signal_number));
}

}  // namespace support
