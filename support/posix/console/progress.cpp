// Standard error for a run over many files: progress shown in place on a terminal, and the
// other runs' messages held back or kept while they work.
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

ErrorsKept::ErrorsKept(std::string& kept, std::string_view directory) : kept_(kept) {
  ConsoleFlush();
  // Unlinked at once: the directory is private, and nothing of it is left behind.
  const std::string path = std::string(directory) + "/standard-error";
  file_ = System().Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file_ < 0) return;
  System().Unlink(path.c_str());
  saved_ = System().FCntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (saved_ < 0 || System().Dup2(file_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) System().Close(saved_);
    System().Close(file_);
    saved_ = file_ = -1;
  }
}

ErrorsKept::~ErrorsKept() {
  if (saved_ < 0) return;
  System().Dup2(saved_, STDERR_FILENO);
  System().Close(saved_);
  char chunk[4096];
  for (off_t at = 0;;) {
    const ssize_t got = posix::RetryOnInterrupt(
        [&] { return System().PRead(file_, chunk, sizeof chunk, at); });
    if (got <= 0) break;
    kept_.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  System().Close(file_);
}

}  // namespace support
