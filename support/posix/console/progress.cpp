// Standard error for a run over many files: progress shown in place on a terminal, and the
// other runs' messages held back while they work.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/console.h"
#include "support/posix/retry.h"
#include "support/posix/system_calls.h"

namespace support {

using posix::System;

namespace {

void WriteToErrors(std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = posix::RetryOnInterrupt(
        [&] { return System().Write(STDERR_FILENO, text.data(), text.size()); });
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

bool ErrorsOnTerminal() { return System().IsATty(STDERR_FILENO) == 1; }

void ProgressLine(std::string_view text) {
  ConsoleFlush();
  // Back to the start of the line, the text, and the rest of the line before cleared.
  WriteToErrors("\r" + std::string(text) + "\x1B[K");
}

ErrorsHeldBack::ErrorsHeldBack() {
  ConsoleFlush();
  saved_ = System().FCntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int null = System().Open("/dev/null", O_WRONLY | O_CLOEXEC, 0);
  if (saved_ < 0 || null < 0 || System().Dup2(null, STDERR_FILENO) < 0) {
    if (saved_ >= 0) System().Close(saved_);
    saved_ = -1;
  }
  if (null >= 0) System().Close(null);
}

ErrorsHeldBack::~ErrorsHeldBack() {
  if (saved_ < 0) return;
  System().Dup2(saved_, STDERR_FILENO);
  System().Close(saved_);
}

}  // namespace support
