// A file given new content whole, so that a crash, a kill or a full disk leaves the old content
// or the new one. Built in support/posix/files/.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// Where an append to a file holding `bytes` starts: at the first 1Ah among its last 256 bytes,
// else at its end.
std::size_t AppendStart(std::string_view bytes);

enum class Replacement { kWhole, kAppend };

// How long a change waits for the file's lock: after `notice_after`, one line on standard error
// ("updesc: waiting for NAME: another program holds its lock"); with a `limit`, no longer than
// that, after which the change raises 70 and leaves the file as it is.
struct LockWait {
  std::chrono::milliseconds notice_after{5000};
  std::optional<std::chrono::seconds> limit = std::nullopt;
};

// Gives `name` the content `bytes` (kWhole) or its own bytes up to AppendStart followed by
// `bytes` (kAppend), through a new file in the same directory that is flushed to the disk and
// renamed over the old one: a crash, a kill or a full disk at any moment leaves the old content
// or the new one. An append starts on a line of its own: CR LF goes first when the kept bytes
// end inside a line. The old file's permission bits and, where allowed, its owner and group are
// kept; a new file gets 0666 less the umask and appears whole, never in place of one that
// another run made meanwhile (that one is then changed instead). Links are followed, each under
// the rule of fs.protected_symlinks whatever the sysctl says (a link in a sticky directory that
// others may write is followed only when it belongs to the running user or to the directory's
// owner; another raises 75), and the file is replaced at its final target. Each change of a
// regular file holds the file's exclusive flock (as `flock FILE command` takes it) from its read
// to its rename, waiting for it as `wait` says, and is made again on the new file when another
// run renamed one there meanwhile; an end signal stops the wait. A file the run may not write is
// left as it is and raises the system's refusal, as opening it for writing would. A file whose
// directory takes no new file beside it, or that can be written but not read for an append, is
// rewritten in place, its room reserved first, so that a full disk leaves it as it was (a kill
// during the write does not). A FIFO or a device is written as a stream, with nothing read back.
// kAppend with no `bytes` changes nothing. An end signal before the rename raises kInterrupted
// and leaves the old file.
void ReplaceFile(std::string_view name, std::string_view bytes, Replacement how,
                 const LockWait& wait = {});

// The new content of a file made from its bytes (empty for a missing file, a FIFO or a device).
using Revision = std::function<std::string(std::string_view old)>;

// ReplaceFile with the content that `revise` makes of the file's bytes as read under its lock
// (again, should another run have renamed a new file there meanwhile). A content equal to the
// old bytes leaves the file untouched; what `revise` raises leaves it as it was and is raised.
// A file that can be written but not read raises the system's refusal (75).
void ReviseFile(std::string_view name, const Revision& revise, const LockWait& wait = {});

}  // namespace support
