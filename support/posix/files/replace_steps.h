// What replacing a description file shares with writing it where it stands: the file as it was
// opened, the new file beside it, and the writes in place and to a stream. Included by
// support/posix/files/ only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/posix/descriptor.h"

namespace support::posix {

// The description file to change, as the kernel opened it.
struct Target {
  std::string name;  // as the caller spelled it, for messages
  std::string path;  // the file itself, links followed: where a new file takes its place
  std::string directory;
  int fd = -1;  // open for writing; -1 when there is no file yet
  bool readable = false;
  struct stat status {};
};

[[noreturn]] void RaiseWriteError(int error, const Target& target);

// How a try at putting a new file in the target's place ended: done; no file may be made beside
// it (then it is rewritten in place); no name for an unnamed file (then a named one is tried);
// or another run made the missing file first.
enum class Attempt { kDone, kNoRoom, kNoName, kRaced };

// Writes `content` to a new file beside the target (unnamed while it is written, where the file
// system allows) and puts it in the target's place.
Attempt TryBeside(const Target& target, std::string_view content, bool unnamed);

// Writes `payload` at `start` of the target, which then ends after it: for a file whose
// directory takes no new file beside it. Room for the new length is reserved before a byte of
// the old content changes, so a full disk leaves it whole; after another failure `old` (the
// file's bytes, when it could be read) puts it back.
void RewriteInPlace(const Target& target, std::int64_t start, std::string_view payload,
                    const std::optional<std::string>& old);

// Writes `bytes` to a FIFO or a device in order, at no position: a board's reader takes them as
// they come.
void WriteStream(const Target& target, std::string_view bytes);

}  // namespace support::posix
