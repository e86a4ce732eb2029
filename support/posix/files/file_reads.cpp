// The line and byte reads of numbered files, through a read-ahead buffer.
#include <algorithm>
#include <cstring>
#include <limits>

#include "support/errors.h"
#include "support/files.h"
#include "support/posix/error_numbers.h"
#include "support/posix/files/file_table.h"
#include "support/posix/files/text_marks.h"
#include "support/posix/retry.h"
#include "support/text.h"

namespace support {

using posix::FileFor;
using posix::kEndOfData;
using posix::NumberedFile;
using posix::RaiseSystemError;
using posix::RequireMode;
using posix::RetryOnInterrupt;
using posix::System;

namespace {

// The size of each refill, and so of a file's buffer once it has been read from.
constexpr std::size_t kReadAhead = 64 * 1024;
// The farthest start from which a full refill still ends within off_t; FillBuffer treats positions
// beyond it as the end of the data.
constexpr std::int64_t kFarthestRead =
    std::numeric_limits<off_t>::max() - static_cast<std::int64_t>(kReadAhead);

// Makes the byte at the file's position available in the buffer; false at the end of the data.
[[gnu::noinline]] bool FillBuffer(NumberedFile& file, Place place) {
  // One past the last buffered byte: a window from 0 of 65536 bytes answers for position 65535,
  // while 65536 needs a refill. A new file has length 0, so its first call reads.
  const std::int64_t buffer_end = file.buffer_start + static_cast<std::int64_t>(file.buffer_length);
  if (file.position >= file.buffer_start && file.position < buffer_end) return true;
  // No file reaches so far, and the system refuses a read whose end would not fit an offset.
  if (file.position > kFarthestRead) return false;
  // Allocated at the first read, so files opened only for writing never carry a buffer. The vector
  // then keeps its full size, and buffer_length says how much of it is valid.
  if (file.buffer.empty()) file.buffer.resize(kReadAhead);
  const ssize_t got = RetryOnInterrupt([&] {
    return System().PRead(file.fd, file.buffer.data(), file.buffer.size(),
                          static_cast<off_t>(file.position));
  });
  // Raised before the window fields change, so they still describe the last successful read.
  if (got < 0) RaiseSystemError(errno, place, file.name, "cannot read " + file.name);
  // The new window starts exactly at the position, which makes the next BufferOffset 0. At the end
  // of the file its length is 0, so a later call asks the system again.
  file.buffer_start = file.position;
  file.buffer_length = static_cast<std::size_t>(got);
  return got > 0;
}

// Valid only after FillBuffer has returned true for the current position; otherwise the difference
// may be negative or past the valid bytes.
std::size_t BufferOffset(const NumberedFile& file) {
  return static_cast<std::size_t>(file.position - file.buffer_start);
}

char CurrentByte(const NumberedFile& file) { return file.buffer[BufferOffset(file)]; }

// FillBuffer must come first, since CurrentByte reads the window it prepares. A kEndOfData byte
// ends the text even when more bytes follow it.
bool AtEndOfData(NumberedFile& file, Place place) {
  return !FillBuffer(file, place) || CurrentByte(file) == kEndOfData;
}

}  // namespace

// Copies runs of ordinary bytes out of the window until a line end, the end mark or the end of the
// data, refilling as often as the line needs. The line end is consumed but not returned.
std::string ReadLine(int number, LineEnds ends, std::size_t longest) {
  longest = std::min(longest, kMaxTextLength);
  NumberedFile& file = FileFor(number, Place::kReadLine);
  const bool lone_lf_ends = ends == LineEnds::kCrOrLf;
  RequireMode(file, file.mode == FileMode::kInput, Place::kReadLine, "read a line from");
  // Tells the end apart from an empty line: at "\r\n" the read goes on and returns "", at the end
  // it throws.
  if (AtEndOfData(file, Place::kReadLine)) {
    throw RunTimeError(kInputPastEnd, Place::kReadLine, "read past the end of " + file.name);
  }
  std::string line;
  while (FillBuffer(file, Place::kReadLine)) {
    const char* begin = file.buffer.data() + BufferOffset(file);
    const char* end = file.buffer.data() + file.buffer_length;
    // Without lone_lf_ends a bare LF is part of the text: "a\nb\r\n" is one line "a\nb", and with
    // it the lines "a" and "b".
    const char* stop = std::find_if(begin, end, [lone_lf_ends](char byte) {
      return byte == '\r' || byte == kEndOfData || (lone_lf_ends && byte == '\n');
    });
    const auto taken = static_cast<std::size_t>(stop - begin);
    // Checked before appending, so the text never outgrows the limit; the line end does not count
    // towards it.
    if (line.size() + taken > longest) {
      throw RunTimeError(kTextTooLong, Place::kReadLine,
                         "a line of " + file.name + " is longer than " + std::to_string(longest) +
                             " bytes");
    }
    line.append(begin, taken);
    file.position += static_cast<std::int64_t>(taken);
    // The window ran out in mid-line. If no data follows, the loop ends and the unterminated last
    // line is returned.
    if (stop == end) continue;
    // The position stays on the mark, so the next ReadLine throws and AtEnd answers true.
    if (*stop == kEndOfData) break;
    ++file.position;
    // The pair may straddle two windows. `*stop` has to be tested before FillBuffer, which may
    // overwrite the buffer it points into.
    if (*stop == '\r' && FillBuffer(file, Place::kReadLine) && CurrentByte(file) == '\n') {
      ++file.position;
    }
    break;
  }
  return line;
}

bool AtEnd(int number) {
  NumberedFile& file = FileFor(number, Place::kAtEnd);
  RequireMode(file, !CanWrite(file), Place::kAtEnd, "test the end of");
  // A binary file is at its end only once a read fell short: reading all 100 bytes of a 100-byte
  // file leaves this false, and asking for one more makes it true.
  if (file.mode == FileMode::kBinary) return file.short_read;
  return AtEndOfData(file, Place::kAtEnd);
}

namespace {

[[noreturn, gnu::noinline]] void RaiseBadPosition(const NumberedFile& file, std::int64_t position) {
  throw RunTimeError(kBadRecordNumber, Place::kSeekTo,
                     "cannot seek to position " + std::to_string(position) + " in " + file.name);
}

[[noreturn, gnu::noinline]] void RaiseBadCount(const NumberedFile& file, int count) {
  throw RunTimeError(kInvalidArgument, Place::kReadBytes,
                     "cannot read " + std::to_string(count) + " bytes from " + file.name);
}

}  // namespace

void SeekTo(int number, std::int64_t position) {
  NumberedFile& file = FileFor(number, Place::kSeekTo);
  RequireMode(file, file.mode == FileMode::kBinary, Place::kSeekTo, "seek in");
  if (position < 1) [[unlikely]] {
    RaiseBadPosition(file, position);
  }
  // Callers count from 1, the table from 0. The window is kept, so a seek inside it costs no new
  // read, and a position past the end shows up only as a short read.
  file.position = position - 1;
  file.short_read = false;
}

std::int64_t Position(int number) {
  NumberedFile& file = FileFor(number, Place::kPosition);
  RequireMode(file, file.mode == FileMode::kBinary, Place::kPosition, "take the position in");
  return file.position + 1;
}

std::string ReadBytes(int number, int count) {
  std::string bytes;
  ReadBytesInto(number, count, bytes);
  return bytes;
}

namespace {

// A read that starts outside the read-ahead or runs past its end; kept out of the common path.
[[gnu::noinline]] void ReadThroughBuffer(NumberedFile& file, std::size_t wanted,
                                         std::string& bytes) {
  // The caller's string may still hold an earlier read, and the loop counts its progress by the
  // string's size.
  bytes.clear();
  // With 100 bytes wanted and 30 left in the window, the first pass takes 30 and the next refills
  // and takes 70.
  while (bytes.size() < wanted && FillBuffer(file, Place::kReadBytes)) {
    const std::size_t offset = BufferOffset(file);
    const std::size_t taken = std::min(wanted - bytes.size(), file.buffer_length - offset);
    bytes.append(file.buffer.data() + offset, taken);
    file.position += static_cast<std::int64_t>(taken);
  }
  file.short_read = bytes.size() < wanted;
}

}  // namespace

void ReadBytesInto(int number, int count, std::string& bytes) {
  NumberedFile& file = FileFor(number, Place::kReadBytes);
  RequireMode(file, file.mode == FileMode::kBinary, Place::kReadBytes, "read bytes from");
  // Must precede the cast, which would turn -1 into an enormous size.
  if (count < 0) [[unlikely]] {
    RaiseBadCount(file, count);
  }
  const auto wanted = static_cast<std::size_t>(count);
  // Most reads lie inside the read-ahead: one copy, no refill.
  const std::int64_t offset = file.position - file.buffer_start;
  // The sign is tested first so that the cast sees no negative offset. With 500 bytes buffered
  // from 1000 and the position at 1400, 100 bytes are copied directly and 101 take the slow path.
  if (offset < 0 || static_cast<std::size_t>(offset) + wanted > file.buffer_length) [[unlikely]] {
    return ReadThroughBuffer(file, wanted, bytes);
  }
  // Usually as long as the header read before, so the storage is kept as it is.
  bytes.resize(wanted);
  // Before the first fill the buffer has no storage at all.
  if (wanted > 0) std::memcpy(bytes.data(), file.buffer.data() + offset, wanted);
  file.position += count;
  file.short_read = false;
}

}  // namespace support
