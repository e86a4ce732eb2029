// The console: code-page-437 text shown on standard output as UTF-8, captured by tests, and
// the one-line error report.
#include <unistd.h>

#include <string>
#include <vector>

#include "support/cp437.h"
#include "support/os.h"
#include "support/posix/common.h"

namespace support {

using posix::RetryOnInterrupt;

namespace {

// Text for standard output gathers as UTF-8 in one shared state and goes out when the buffer
// fills, on a flush, or when that state is destroyed at normal exit. While a capture is alive,
// text goes to its string instead, unconverted. Warnings bypass both and go to standard error,
// after a flush that keeps the two streams in order.
constexpr std::size_t kConsoleBufferLimit = 16 * 1024;

void WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = RetryOnInterrupt([&] { return write(fd, bytes.data(), bytes.size()); });
    if (put <= 0) return;  // a closed console loses the text; the run goes on
    // A write may take only part: 4 bytes of 10 leave 6 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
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

  ~ConsoleState() { WriteAllTo(STDOUT_FILENO, pending); }
};

ConsoleState& Console() {
  static ConsoleState state;
  return state;
}

void ConsoleEmit(std::string_view text) {
  ConsoleState& console = Console();
  if (console.sink != nullptr) {
    console.sink->append(text);
    return;
  }
  console.pending += Utf8FromCp437(text);
  // Tested after the append, so the buffer can pass the limit: 16380 bytes and 10 more make 16390,
  // all written together.
  if (console.pending.size() >= kConsoleBufferLimit) ConsoleFlush();
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  if (text.empty()) return;
  ConsoleEmit(text);
  Console().line_open = true;
}

void ConsoleLine(std::string_view text) {
  ConsoleEmit(text);
  ConsoleEmit("\n");
  Console().line_open = false;
}

void ConsoleFlush() {
  ConsoleState& console = Console();
  WriteAllTo(STDOUT_FILENO, console.pending);
  console.pending.clear();
}

ConsoleCapture::ConsoleCapture(std::string& sink) {
  ConsoleFlush();
  ConsoleState& console = Console();
  // Captures nest, and must end in reverse order because the destructor restores the newest entry.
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
  // An unfinished line is ended first, so the report starts on its own line.
  if (Console().line_open) ConsoleLine();
  ConsoleLine("Error " + std::to_string(error.number()) +
              " at pgm-ctr: " + std::to_string(error.place()));
  ConsoleFlush();
  // The detail goes to standard error even while a capture takes the report.
  if (!error.detail().empty()) WarningLine("updesc: " + error.detail());
}

void WarningLine(std::string_view text) {
  ConsoleFlush();
  std::string line(text);
  line.push_back('\n');
  WriteAllTo(STDERR_FILENO, line);
}

}  // namespace support
