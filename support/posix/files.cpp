// Numbered files in the four DOS modes over POSIX descriptors, with a read-ahead buffer under
// the line and byte reads.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "support/os.h"
#include "support/posix/common.h"
#include "support/text.h"

namespace support {

using posix::RaiseSystemError;
using posix::RetryOnInterrupt;
using posix::System;

namespace {

constexpr int kHighestFileNumber = 32767;
constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::int64_t kFarthestRead =
    std::numeric_limits<off_t>::max() - static_cast<std::int64_t>(kReadAhead);
constexpr std::int64_t kAppendTail = 256;
constexpr char kEndOfData = '\x1A';
// A FIFO or device planted under a file's name must not hang the open; regular files
// ignore O_NONBLOCK.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

struct NumberedFile {
  int fd = -1;
  FileMode mode = FileMode::kInput;
  std::string name;           // as the caller spelled it, for messages
  std::int64_t position = 0;  // 0-based: the next byte to read, or to write
  // Read-ahead for input and binary files: `buffer_length` bytes of the file from
  // `buffer_start`.
  std::vector<char> buffer;
  std::int64_t buffer_start = 0;
  std::size_t buffer_length = 0;
  bool short_read = false;
  // Append: where writing began, the length then and the bytes from there on, so that a
  // failed write can put the file back as it was.
  std::int64_t append_start = 0;
  std::int64_t original_length = 0;
  std::string original_tail;
  bool written = false;
};

std::map<int, std::unique_ptr<NumberedFile>>& OpenFiles() {
  static std::map<int, std::unique_ptr<NumberedFile>> files;
  return files;
}

// Opens, writes and closes the files of the shared table, each at a position kept in its entry and
// not by the descriptor. OpenFile enters a file only once it is open and prepared; FindOpenFile
// looks it up and remembers it for FileFor, and CloseFile must forget it again. Appending spans
// three steps: opening finds where to write and saves the bytes from there on, a failed write puts
// them back, and closing cuts off old bytes left beyond the new text.
std::string FileNumberText(int number) { return "file number " + std::to_string(number); }

// The walk asks for the same file several times per header; the last one found is kept.
struct LastFound {
  int number = 0;
  NumberedFile* file = nullptr;
};
LastFound& LastFoundFile() {
  static LastFound last;
  return last;
}

[[noreturn, gnu::noinline]] void RaiseNotOpen(int number, Place place) {
  throw RunTimeError(kBadFileNumber, place, FileNumberText(number) + " is not open");
}

[[gnu::noinline]] NumberedFile& FindOpenFile(int number, Place place) {
  const auto found = OpenFiles().find(number);
  if (found == OpenFiles().end()) RaiseNotOpen(number, place);
  LastFoundFile() = {number, found->second.get()};
  return *found->second;
}

inline NumberedFile& FileFor(int number, Place place) {
  const LastFound& last = LastFoundFile();
  if (last.file != nullptr && last.number == number) [[likely]] {
    return *last.file;
  }
  return FindOpenFile(number, place);
}

const char* ModeWords(FileMode mode) {
  switch (mode) {
    case FileMode::kInput:
      return "for input";
    case FileMode::kOutput:
      return "for output";
    case FileMode::kAppend:
      return "for appending";
    case FileMode::kBinary:
      break;
  }
  return "as a binary file";
}

[[noreturn, gnu::noinline]] void RaiseWrongMode(const NumberedFile& file, Place place,
                                                const char* action) {
  throw RunTimeError(
      kBadFileMode, place,
      std::string("cannot ") + action + " " + file.name + ", open " + ModeWords(file.mode));
}

inline void RequireMode(const NumberedFile& file, bool allowed, Place place, const char* action) {
  if (!allowed) [[unlikely]] {
    RaiseWrongMode(file, place, action);
  }
}

bool CanWrite(const NumberedFile& file) {
  return file.mode == FileMode::kOutput || file.mode == FileMode::kAppend;
}

// The descriptor for `path` in `mode`, or -1 with errno set.
int OpenForMode(const std::string& path, FileMode mode, int extra_flags) {
  const char* c_path = path.c_str();
  const int flags = kOpenFlags | extra_flags;
  switch (mode) {
    case FileMode::kInput:
      return System().Open(c_path, O_RDONLY | flags, 0);
    case FileMode::kOutput:
      // An existing file is emptied by the open itself, and unlike for appending nothing is kept
      // to restore it.
      return System().Open(c_path, O_WRONLY | O_CREAT | O_TRUNC | flags, 0666);
    case FileMode::kAppend: {
      // Reading is only needed to find a 1Ah mark; a write-only file is appended at its end.
      const int fd = System().Open(c_path, O_RDWR | O_CREAT | flags, 0666);
      // Only a refused permission is worth a second try; any other error goes back with its errno
      // untouched.
      if (fd >= 0 || (errno != EACCES && errno != EPERM)) return fd;
      return System().Open(c_path, O_WRONLY | O_CREAT | flags, 0666);
    }
    case FileMode::kBinary:
      break;
  }
  // Tries the widest access first, then write-only, then read-only, which creates nothing.
  int fd = System().Open(c_path, O_RDWR | O_CREAT | flags, 0666);
  if (fd >= 0) return fd;
  const int first_error = errno;
  fd = System().Open(c_path, O_WRONLY | O_CREAT | flags, 0666);
  if (fd < 0) fd = System().Open(c_path, O_RDONLY | flags, 0);
  // The first refusal is the one reported. For a missing file in a directory that may not be
  // written, the last try would say ENOENT where the first said EACCES.
  if (fd < 0) errno = first_error;
  return fd;
}

// Writing starts at the first 1Ah among the last 256 bytes, else at the end.
void FindAppendStart(NumberedFile& file, std::int64_t length, const std::string& action) {
  file.original_length = length;
  file.append_start = length;
  const std::int64_t tail_start = std::max<std::int64_t>(0, length - kAppendTail);
  std::string tail(static_cast<std::size_t>(length - tail_start), '\0');
  const ssize_t got = RetryOnInterrupt([&] {
    return System().PRead(file.fd, tail.data(), tail.size(), static_cast<off_t>(tail_start));
  });
  if (got < 0 && errno != EBADF) RaiseSystemError(errno, Place::kOpenFile, file.name, action);
  tail.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  const std::size_t mark = tail.find(kEndOfData);
  if (mark != std::string::npos) {
    file.append_start = tail_start + static_cast<std::int64_t>(mark);
    file.original_tail = tail.substr(mark);
  }
  file.position = file.append_start;
}

void PrepareOpenedFile(NumberedFile& file, const std::string& path, const std::string& action) {
  struct stat status;
  if (System().FStat(file.fd, &status) != 0)
    RaiseSystemError(errno, Place::kOpenFile, path, action);
  // Opening a directory read-only succeeds, so it has to be refused here.
  if (S_ISDIR(status.st_mode)) RaiseSystemError(EISDIR, Place::kOpenFile, path, action);
  if (file.mode == FileMode::kAppend) FindAppendStart(file, status.st_size, action);
}

// Makes the byte at the file's position available in the buffer; false at the end of the data.
[[gnu::noinline]] bool FillBuffer(NumberedFile& file, Place place) {
  const std::int64_t buffer_end = file.buffer_start + static_cast<std::int64_t>(file.buffer_length);
  if (file.position >= file.buffer_start && file.position < buffer_end) return true;
  // No file reaches so far, and the system refuses a read whose end would not fit an offset.
  if (file.position > kFarthestRead) return false;
  if (file.buffer.empty()) file.buffer.resize(kReadAhead);
  const ssize_t got = RetryOnInterrupt([&] {
    return System().PRead(file.fd, file.buffer.data(), file.buffer.size(),
                          static_cast<off_t>(file.position));
  });
  if (got < 0) RaiseSystemError(errno, place, file.name, "cannot read " + file.name);
  file.buffer_start = file.position;
  file.buffer_length = static_cast<std::size_t>(got);
  return got > 0;
}

std::size_t BufferOffset(const NumberedFile& file) {
  return static_cast<std::size_t>(file.position - file.buffer_start);
}

char CurrentByte(const NumberedFile& file) { return file.buffer[BufferOffset(file)]; }

bool AtEndOfData(NumberedFile& file, Place place) {
  return !FillBuffer(file, place) || CurrentByte(file) == kEndOfData;
}

// Writes all of `bytes` at the file's position; false (errno set) when the system refuses.
bool WriteAll(NumberedFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = RetryOnInterrupt([&] {
      return System().PWrite(file.fd, bytes.data(), bytes.size(),
                             static_cast<off_t>(file.position));
    });
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    file.position += put;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// After a failed write the appended file is put back as it was opened: a full disk must not
// cost the sysop the description file.
void RestoreAppendedFile(NumberedFile& file) {
  file.position = file.append_start;
  if (System().FTruncate(file.fd, static_cast<off_t>(file.original_length)) != 0 ||
      !WriteAll(file, file.original_tail)) {
    // The sysop must hear of it: the file now ends with part of the failed append.
    WarningLine("updesc: cannot put " + file.name + " back as it was: " + std::strerror(errno));
  }
  file.position = file.append_start;
  file.written = false;
}

}  // namespace

// The table is ordered by number, so the first mismatch is the lowest gap: with 1, 2 and 4 open
// the answer is 3. The number is not reserved; it stays free until OpenFile takes it.
int FreeFileNumber() {
  int number = 1;
  for (const auto& [open_number, file] : OpenFiles()) {
    if (open_number != number) break;
    ++number;
  }
  if (number > kHighestFileNumber) {
    throw RunTimeError(kTooManyFiles, Place::kFreeFileNumber, "every file number is in use");
  }
  return number;
}

namespace {

[[noreturn]] void RaiseBadName(std::string_view name) {
  throw RunTimeError(kBadFileName, Place::kOpenFile, "bad file name \"" + std::string(name) + "\"");
}

}  // namespace

void OpenFile(int number, std::string_view name, FileMode mode, Links links) {
  if (number < 1 || number > kHighestFileNumber) {
    throw RunTimeError(kBadFileNumber, Place::kOpenFile, FileNumberText(number) + " is invalid");
  }
  if (OpenFiles().count(number) != 0) {
    throw RunTimeError(kFileAlreadyOpen, Place::kOpenFile,
                       FileNumberText(number) + " is already open");
  }
  // An embedded NUL would end the path early once it is passed on as a C string.
  if (name.empty() || name.find('\0') != std::string_view::npos) RaiseBadName(name);
  const std::string path = HostPath(name);
  // "*" and "?" are ordinary characters of a Linux name: an upload that holds them is opened,
  // but no file is made with them.
  if (name.find_first_of("*?") != std::string_view::npos && !posix::EntryExists(path)) {
    RaiseBadName(name);
  }
  auto file = std::make_unique<NumberedFile>();
  file->mode = mode;
  file->name = name;
  const std::string action = "cannot open " + file->name + " " + ModeWords(mode);
  // With O_NOFOLLOW a symbolic link as the last part of the path fails with ELOOP, reported as
  // kPathFileAccessError.
  const int extra_flags = links == Links::kNoLinks ? O_NOFOLLOW : 0;
  file->fd = RetryOnInterrupt([&] { return OpenForMode(path, mode, extra_flags); });
  if (file->fd < 0) RaiseSystemError(errno, Place::kOpenFile, path, action);
  try {
    PrepareOpenedFile(*file, path, action);
  } catch (...) {
    // NumberedFile does not close its descriptor when destroyed, so a failed preparation must do
    // so here.
    System().Close(file->fd);
    throw;
  }
  OpenFiles().emplace(number, std::move(file));
}

// A number that is not open is ignored, so closing twice does no harm.
void CloseFile(int number) {
  const auto found = OpenFiles().find(number);
  if (found == OpenFiles().end()) return;
  const std::unique_ptr<NumberedFile> file = std::move(found->second);
  OpenFiles().erase(found);
  // Reset whichever file was remembered, since the pointer may be to the one about to be
  // destroyed.
  LastFoundFile() = {};
  // New text may be shorter than what it overwrote: 10 bytes written at 960 of 1000 end at 970,
  // and the 30 old bytes after them must go. An append that wrote nothing leaves the file, its end
  // mark included, as it was.
  if (file->mode == FileMode::kAppend && file->written &&
      System().FTruncate(file->fd, static_cast<off_t>(file->position)) != 0) {
    WarningLine("updesc: cannot cut " + file->name +
                " after its last line: " + std::strerror(errno));
  }
  System().Close(file->fd);
}

// CloseFile erases the entry before any system call that can fail, so the loop always gets to an
// empty table.
void CloseAllFiles() {
  while (!OpenFiles().empty()) CloseFile(OpenFiles().begin()->first);
}

int OpenFileCount() { return static_cast<int>(OpenFiles().size()); }

void WriteText(int number, std::string_view text) {
  NumberedFile& file = FileFor(number, Place::kWriteText);
  RequireMode(file, CanWrite(file), Place::kWriteText, "write to");
  if (text.empty()) return;
  if (!WriteAll(file, text)) {
    const int error = errno;
    if (file.mode == FileMode::kAppend) RestoreAppendedFile(file);
    RaiseSystemError(error, Place::kWriteText, file.name, "cannot write " + file.name);
  }
  file.written = true;
}

// Text and line end go out in one WriteText call, so a failed append takes back both.
void WriteLine(int number, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(number, line);
}

std::string ReadLine(int number, LineEnds ends) {
  NumberedFile& file = FileFor(number, Place::kReadLine);
  const bool lone_lf_ends = ends == LineEnds::kCrOrLf;
  RequireMode(file, file.mode == FileMode::kInput, Place::kReadLine, "read a line from");
  if (AtEndOfData(file, Place::kReadLine)) {
    throw RunTimeError(kInputPastEnd, Place::kReadLine, "read past the end of " + file.name);
  }
  std::string line;
  while (FillBuffer(file, Place::kReadLine)) {
    const char* begin = file.buffer.data() + BufferOffset(file);
    const char* end = file.buffer.data() + file.buffer_length;
    const char* stop = std::find_if(begin, end, [lone_lf_ends](char byte) {
      return byte == '\r' || byte == kEndOfData || (lone_lf_ends && byte == '\n');
    });
    const auto taken = static_cast<std::size_t>(stop - begin);
    if (line.size() + taken > kMaxTextLength) {
      throw RunTimeError(kTextTooLong, Place::kReadLine,
                         "a line of " + file.name + " is longer than " +
                             std::to_string(kMaxTextLength) + " bytes");
    }
    line.append(begin, taken);
    file.position += static_cast<std::int64_t>(taken);
    if (stop == end) continue;
    if (*stop == kEndOfData) break;
    ++file.position;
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
  if (file.mode == FileMode::kBinary) return file.short_read;
  return AtEndOfData(file, Place::kAtEnd);
}

// Works in every mode and gives the size the system reports, bytes after an end mark included.
std::int64_t FileLength(int number) {
  NumberedFile& file = FileFor(number, Place::kFileLength);
  struct stat status;
  if (System().FStat(file.fd, &status) != 0) {
    RaiseSystemError(errno, Place::kFileLength, file.name, "cannot measure " + file.name);
  }
  return status.st_size;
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
  bytes.clear();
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
  if (count < 0) [[unlikely]] {
    RaiseBadCount(file, count);
  }
  const auto wanted = static_cast<std::size_t>(count);
  // Most reads lie inside the read-ahead: one copy, no refill.
  const std::int64_t offset = file.position - file.buffer_start;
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
