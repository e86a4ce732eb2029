// A description file written where it stands: rewritten in place when its directory takes no new
// file, or written as a stream when it is a FIFO or a device.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "support/console.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/posix/error_numbers.h"
#include "support/posix/files/replace_steps.h"
#include "support/posix/files/whole_writes.h"
#include "support/posix/retry.h"

namespace support::posix {

namespace {

// A file system that reserves no room ahead, or not for this file.
bool NoReservations(int error) { return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

// Room for `payload` at `start`: reserved by the file system, or else taken by writing first
// the part of `payload` that lies past the old end. `rest` is what is then left to write from
// `start`. False (errno set) when the disk has no room.
bool Reserve(int fd, std::int64_t old_length, std::int64_t start, std::string_view payload,
             std::string_view& rest) {
  rest = payload;
  if (payload.empty()) return true;
  const int reserved = RetryOnInterrupt([&] {
    return System().FAllocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                              static_cast<off_t>(payload.size()));
  });
  if (reserved == 0) return true;
  if (!NoReservations(errno)) return false;
  const auto kept = static_cast<std::size_t>(
      std::clamp<std::int64_t>(old_length - start, 0, static_cast<std::int64_t>(payload.size())));
  std::int64_t position = start + static_cast<std::int64_t>(kept);
  rest = payload.substr(0, kept);
  return WriteAllAt(fd, payload.substr(kept), position);
}

// After a failed write the file is put back as it was: a failure must not cost the sysop the
// description file.
void PutBack(const Target& target, std::int64_t start, const std::optional<std::string>& old) {
  const std::int64_t old_length = target.status.st_size;
  std::int64_t position = start;
  const bool known = old || start >= old_length;
  const std::string_view overwritten =
      old ? std::string_view(*old).substr(static_cast<std::size_t>(start)) : std::string_view();
  if (!known) {
    errno = EBADF;
  } else if (WriteAllAt(target.fd, overwritten, position) &&
             System().FTruncate(target.fd, static_cast<off_t>(old_length)) == 0) {
    return;
  }
  // The sysop must hear of it: the file now holds part of the failed change.
  WarningLine("updesc: cannot put " + target.name + " back as it was: " + std::strerror(errno));
}

}  // namespace

void RaiseWriteError(int error, const Target& target) {
  RaiseSystemError(error, Place::kWriteText, target.path, "cannot write " + target.name);
}

void RewriteInPlace(const Target& target, std::int64_t start, std::string_view payload,
                    const std::optional<std::string>& old) {
  const std::int64_t old_length = target.status.st_size;
  const std::int64_t new_length = start + static_cast<std::int64_t>(payload.size());
  EndIfSignalled();
  std::string_view rest;
  if (!Reserve(target.fd, old_length, start, payload, rest)) {
    const int error = errno;
    // Only what the reservation wrote past the old end goes.
    System().FTruncate(target.fd, static_cast<off_t>(old_length));
    RaiseWriteError(error, target);
  }
  std::int64_t position = start;
  if (!WriteAllAt(target.fd, rest, position) ||
      (new_length < old_length &&
       System().FTruncate(target.fd, static_cast<off_t>(new_length)) != 0)) {
    const int error = errno;
    PutBack(target, start, old);
    RaiseWriteError(error, target);
  }
}

void WriteStream(const Target& target, std::string_view bytes) {
  // Opened without waiting, so that a FIFO nobody reads fails at once; its writes may wait.
  const int flags = System().FCntl(target.fd, F_GETFL, 0);
  if (flags < 0 || System().FCntl(target.fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      !WriteAll(target.fd, bytes)) {
    RaiseWriteError(errno, target);
  }
}

}  // namespace support::posix
