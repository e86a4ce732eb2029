// The console: code-page-437 text shown on standard output as UTF-8, captured by tests, and
// the one-line error report. A standard output that cannot be written ends the run as a write
// error does; its report then goes to standard error.
#include "support/posix/console/console.h"

#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/console.h"
#include "support/cp437.h"
#include "support/end_of_run.h"
#include "support/errors.h"
#include "support/posix/error_numbers.h"
#include "support/posix/retry.h"
#include "support/posix/system_calls.h"
#include "support/terminal_text.h"

namespace support {

using posix::RetryOnInterrupt;
using posix::System;

namespace {

constexpr std::size_t kConsoleBufferLimit = 16 * 1024;

// Writes all of `bytes`: 0 once written, or when `fd` is closed (the text is lost and the run
// goes on); else the errno of the write that failed.
int WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put =
        RetryOnInterrupt([&] { return System().Write(fd, bytes.data(), bytes.size()); });
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EAGAIN) {  // a caller's non-blocking pipe
      pollfd ready = {fd, POLLOUT, 0};
      System().Poll(&ready, 1, -1);
    } else if (put < 0 && errno == EBADF) {
      return 0;
    } else {
      return put < 0 ? errno : EIO;
    }
  }
  return 0;
}

struct ConsoleState {
  struct Saved {
    std::string* sink;
    bool line_open;
  };
  std::string pending;  // UTF-8 not yet on standard output
  std::string* sink = nullptr;
  bool line_open = false;  // text shown since the last line end
  std::vector<Saved> captures;
  int failure = 0;              // the errno of a write to standard output that failed
  bool failure_raised = false;  // and a flush has raised it

  ~ConsoleState() {
    if (failure == 0) WriteAllTo(STDOUT_FILENO, pending);
  }
};

ConsoleState& Console() {
  static ConsoleState state;
  return state;
}

// Writes what is pending; false once standard output has failed, whose text is then dropped.
bool FlushQuietly() {
  ConsoleState& console = Console();
  if (console.failure == 0) console.failure = WriteAllTo(STDOUT_FILENO, console.pending);
  console.pending.clear();
  return console.failure == 0;
}

RunTimeError ConsoleFailure() {
  const int error = Console().failure;
  return RunTimeError(posix::ErrorNumberFor(error, "."), Place::kWriteText,
                      std::string("cannot write to standard output: ") + std::strerror(error));
}

// `text` shown as a name is, so that a name or a reason in it cannot reach the terminal as a
// control; then the line end when `line_end`.
void ConsoleEmit(std::string_view text, bool line_end) {
  ConsoleState& console = Console();
  std::string shown = ShownName(text);
  if (line_end) shown.push_back('\n');
  if (console.sink != nullptr) {
    console.sink->append(shown);
    return;
  }
  if (console.failure != 0) return;
  console.pending += Utf8FromCp437(shown);
  // A failure here is raised by the next flush.
  if (console.pending.size() >= kConsoleBufferLimit) FlushQuietly();
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  if (text.empty()) return;
  ConsoleEmit(text, false);
  Console().line_open = true;
}

void ConsoleLine(std::string_view text) {
  ConsoleEmit(text, true);
  Console().line_open = false;
}

void ConsoleFlush() {
  if (FlushQuietly()) return;
  Console().failure_raised = true;
  throw ConsoleFailure();
}

// A write that fails here is the console's: the end of the run reports it no second time.
void WriteOutput(std::string_view bytes) {
  ConsoleFlush();
  ConsoleState& console = Console();
  console.failure = WriteAllTo(STDOUT_FILENO, bytes);
  if (console.failure == 0) return;
  console.failure_raised = true;
  throw ConsoleFailure();
}

ConsoleCapture::ConsoleCapture(std::string& sink) {
  FlushQuietly();
  ConsoleState& console = Console();
  console.captures.push_back({console.sink, console.line_open});
  console.sink = &sink;
  console.line_open = false;
}

ConsoleCapture::~ConsoleCapture() {
  ConsoleState& console = Console();
  console.sink = console.captures.back().sink;
  console.line_open = console.captures.back().line_open;
  console.captures.pop_back();
}

void ReportRunTimeError(const RunTimeError& error) {
  const std::string report =
      "Error " + std::to_string(error.number()) + " at pgm-ctr: " + std::to_string(error.place());
  if (Console().line_open) ConsoleLine();
  ConsoleLine(report);
  if (Console().sink == nullptr && !FlushQuietly()) WarningLine(report);
  if (!error.detail().empty()) WarningLine("updesc: " + error.detail());
}

// Our own texts hold no control byte: the rule applied to the whole line reaches every name and
// reason in it, once.
void WarningLine(std::string_view text) {
  FlushQuietly();
  std::string line = ErrorLineText(text);
  line.push_back('\n');
  WriteAllTo(STDERR_FILENO, line);
}

namespace posix {

bool FlushConsoleAtEnd() {
  if (FlushQuietly()) return true;
  if (!Console().failure_raised) {
    Console().failure_raised = true;
    ReportRunTimeError(ConsoleFailure());
  }
  return false;
}

}  // namespace posix

}  // namespace support
