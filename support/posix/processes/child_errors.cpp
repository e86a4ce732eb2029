// A child's standard error read by the run and written line by line through the rule for
// standard error.
#include "support/posix/processes/child_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/console.h"
#include "support/posix/error_numbers.h"
#include "support/posix/processes/guardian.h"
#include "support/posix/retry.h"
#include "support/posix/system_calls.h"

namespace support::posix {

namespace {

constexpr std::size_t kReadSize = 4096;
// A longer run of bytes without a line end is written as a line of its own.
constexpr std::size_t kLongestLine = 4096;

void CloseEnd(int& fd) {
  if (fd >= 0) System().Close(fd);
  fd = -1;
}

}  // namespace

ChildErrors::ChildErrors() {
  int ends[2];
  if (System().Pipe2(ends, O_CLOEXEC) != 0) {
    RaiseSystemError(errno, Place::kRunCommand, "", "cannot make a pipe for an archiver");
  }
  // A run started with its standard streams closed must not take a pipe end for one of them.
  read_end_ = AboveStandardStreams(ends[0]);
  write_end_ = AboveStandardStreams(ends[1]);
  if (read_end_ < 0 || write_end_ < 0 ||
      System().FCntl(read_end_, F_SETFL, O_NONBLOCK) != 0) {
    const int error = errno;
    CloseEnd(read_end_);
    CloseEnd(write_end_);
    RaiseSystemError(error, Place::kRunCommand, "", "cannot make a pipe for an archiver");
  }
}

ChildErrors::~ChildErrors() {
  CloseEnd(read_end_);
  CloseEnd(write_end_);
}

void ChildErrors::CloseWriteEnd() { CloseEnd(write_end_); }

void ChildErrors::TakeWhatIsThere() {
  char buffer[kReadSize];
  while (read_end_ >= 0) {
    const ssize_t got =
        RetryOnInterrupt([&] { return System().Read(read_end_, buffer, sizeof buffer); });
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {
      CloseEnd(read_end_);
      break;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    WriteLines(false);
  }
  if (read_end_ < 0) WriteLines(true);
}

void ChildErrors::Finish() {
  TakeWhatIsThere();
  WriteLines(true);
  CloseEnd(read_end_);
}

void ChildErrors::WriteLines(bool all) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = pending_.find('\n', start);
    if (end == std::string::npos) {
      if (pending_.size() - start >= kLongestLine) {
        end = start + kLongestLine;
      } else if (all && start < pending_.size()) {
        end = pending_.size();
      } else {
        break;
      }
    }
    const bool line_end = end < pending_.size() && pending_[end] == '\n';
    std::string_view line(pending_.data() + start, end - start);
    // A CR before the LF belongs to the line end.
    if (line_end && line.ends_with('\r')) line.remove_suffix(1);
    WarningLine(line);
    start = line_end ? end + 1 : end;
  }
  pending_.erase(0, start);
}

}  // namespace support::posix
