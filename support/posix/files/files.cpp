// Numbered files in the four DOS modes over POSIX descriptors: opening, closing and writing.
#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "support/console.h"
#include "support/errors.h"
#include "support/names.h"
#include "support/posix/error_numbers.h"
#include "support/posix/file_identity.h"
#include "support/posix/files/directory_entries.h"
#include "support/posix/files/file_table.h"
#include "support/posix/files/text_marks.h"
#include "support/posix/files/whole_writes.h"
#include "support/posix/retry.h"
#include "support/replace.h"
#include "support/text.h"

namespace support {

namespace {

std::string FileNumberText(int number) { return "file number " + std::to_string(number); }

}  // namespace

namespace posix {

namespace {

// Kept apart from FindOpenFile so that the message is built only on failure.
[[noreturn, gnu::noinline]] void RaiseNotOpen(int number, Place place) {
  throw RunTimeError(kBadFileNumber, place, FileNumberText(number) + " is not open");
}

}  // namespace

// The slow half of FileFor. The remembered pointer is to the heap object the map owns, so adding
// or removing other files does not move it; CloseFile has to forget it.
NumberedFile& FindOpenFile(int number, Place place) {
  const auto found = OpenFiles().find(number);
  if (found == OpenFiles().end()) RaiseNotOpen(number, place);
  LastFoundFile() = {number, found->second.get()};
  return *found->second;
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
      // Binary leaves the switch for the return below, which also gives the function a result for
      // a value outside the enumeration.
      break;
  }
  return "as a binary file";
}

// The action and the mode complete one sentence, such as "cannot write to NAME, open for input".
void RaiseWrongMode(const NumberedFile& file, Place place, const char* action) {
  throw RunTimeError(
      kBadFileMode, place,
      std::string("cannot ") + action + " " + file.name + ", open " + ModeWords(file.mode));
}

}  // namespace posix

using posix::CanWrite;
using posix::FileFor;
using posix::kAppendTail;
using posix::kOpenFlags;
using posix::LastFoundFile;
using posix::ModeWords;
using posix::NumberedFile;
using posix::OpenFiles;
using posix::RaiseSystemError;
using posix::RequireMode;
using posix::RetryOnInterrupt;
using posix::System;
using posix::WriteAllAt;

namespace {

// The highest number accepted, inclusive, by both FreeFileNumber and OpenFile.
constexpr int kHighestFileNumber = 32767;

// The descriptor for `path` in `mode`, or -1 with errno set.
int OpenForMode(const std::string& path, FileMode mode, int extra_flags) {
  const char* c_path = path.c_str();
  const int flags = kOpenFlags | extra_flags;
  switch (mode) {
    case FileMode::kInput:
      return System().Open(c_path, O_RDONLY | flags, 0);
    case FileMode::kOutput:
      return System().Open(c_path, O_WRONLY | O_CREAT | O_TRUNC | flags, 0666);
    case FileMode::kAppend: {
      // Reading is only needed to find a 1Ah mark; a write-only file is appended at its end.
      const int fd = System().Open(c_path, O_RDWR | O_CREAT | flags, 0666);
      // Only a permission error is worth a second try with fewer rights; any other errno goes
      // straight to the caller.
      if (fd >= 0 || (errno != EACCES && errno != EPERM)) return fd;
      return System().Open(c_path, O_WRONLY | O_CREAT | flags, 0666);
    }
    case FileMode::kBinary:
      break;
  }
  // Binary files get the widest access available: read and write, then write only, then read only.
  // The last try omits O_CREAT, so it finds only a file that exists.
  int fd = System().Open(c_path, O_RDWR | O_CREAT | flags, 0666);
  if (fd >= 0) return fd;
  // Later tries overwrite errno; if all fail, the caller reports why full access was refused.
  const int first_error = errno;
  fd = System().Open(c_path, O_WRONLY | O_CREAT | flags, 0666);
  if (fd < 0) fd = System().Open(c_path, O_RDONLY | flags, 0);
  if (fd < 0) errno = first_error;
  return fd;
}

// Writing starts where AppendStart says; only the tail it searches is read.
void FindAppendStart(NumberedFile& file, std::int64_t length, const std::string& action) {
  // The defaults append at the very end; they stand unless a mark turns up in the tail.
  file.original_length = length;
  file.append_start = length;
  const std::int64_t tail_start =
      std::max<std::int64_t>(0, length - static_cast<std::int64_t>(kAppendTail));
  std::string tail(static_cast<std::size_t>(length - tail_start), '\0');
  const ssize_t got = RetryOnInterrupt([&] {
    return System().PRead(file.fd, tail.data(), tail.size(), static_cast<off_t>(tail_start));
  });
  // EBADF is what reading a write-only descriptor gives, the fallback OpenForMode allows for
  // appending. The tail then counts as empty and writing begins at the end.
  if (got < 0 && errno != EBADF) RaiseSystemError(errno, Place::kOpenFile, file.name, action);
  tail.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  const std::size_t mark = AppendStart(tail);
  // With a 100-byte file read from 0 and a mark at 90, writing starts at 90 and the last 10 bytes
  // are saved for RestoreAppendedFile.
  if (mark < tail.size()) {
    file.append_start = tail_start + static_cast<std::int64_t>(mark);
    file.original_tail = tail.substr(mark);
  }
  file.position = file.append_start;
}

void PrepareOpenedFile(NumberedFile& file, const std::string& path, const std::string& action) {
  struct stat status;
  if (System().FStat(file.fd, &status) != 0)
    RaiseSystemError(errno, Place::kOpenFile, path, action);
  // Opening a directory read-only succeeds on POSIX, so it has to be turned away here.
  if (S_ISDIR(status.st_mode)) RaiseSystemError(EISDIR, Place::kOpenFile, path, action);
  if (file.mode == FileMode::kAppend) FindAppendStart(file, status.st_size, action);
}

// After a failed write the appended file is put back as it was opened: a full disk must not
// cost the sysop the description file.
void RestoreAppendedFile(NumberedFile& file) {
  // Goes back to where appending began, not just to before the failed write, so earlier successful
  // writes since the opening are undone too.
  file.position = file.append_start;
  // The cut removes growth past the original length; the saved tail then covers the bytes
  // overwritten from append_start on.
  if (System().FTruncate(file.fd, static_cast<off_t>(file.original_length)) != 0 ||
      !WriteAllAt(file.fd, file.original_tail, file.position)) {
    // The sysop must hear of it: the file now ends with part of the failed append.
    WarningLine("updesc: cannot put " + file.name + " back as it was: " + std::strerror(errno));
  }
  file.position = file.append_start;
  // Otherwise CloseFile would truncate at append_start and cut off the tail just restored.
  file.written = false;
}

}  // namespace

// Returns the lowest unused number, relying on the map's ascending order: with 1, 2 and 4 open the
// answer is 3. Nothing is reserved, so a second call before OpenFile gives the same number.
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
  // Checked before the system open, because opening for output already empties the file.
  if (OpenFiles().count(number) != 0) {
    throw RunTimeError(kFileAlreadyOpen, Place::kOpenFile,
                       FileNumberText(number) + " is already open");
  }
  // An embedded NUL would end the C path early and open a different name from the one given.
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
  // O_NOFOLLOW refuses a link only as the last component of the path; links among its directories
  // are still followed.
  const int extra_flags = links == Links::kNoLinks ? O_NOFOLLOW : 0;
  file->fd = RetryOnInterrupt([&] { return OpenForMode(path, mode, extra_flags); });
  if (file->fd < 0) RaiseSystemError(errno, Place::kOpenFile, path, action);
  try {
    // NumberedFile does not close its descriptor when destroyed, so a failure here must close it
    // by hand.
    PrepareOpenedFile(*file, path, action);
  } catch (...) {
    System().Close(file->fd);
    throw;
  }
  // Entered only once fully prepared, so a failed open leaves the number free.
  OpenFiles().emplace(number, std::move(file));
}

void CloseFile(int number) {
  const auto found = OpenFiles().find(number);
  // Closing a number that is not open does nothing, unlike the lookups through FileFor, which
  // throw.
  if (found == OpenFiles().end()) return;
  // Ownership is taken out of the map first, so the file outlives its entry and its name is still
  // there for the warning.
  const std::unique_ptr<NumberedFile> file = std::move(found->second);
  OpenFiles().erase(found);
  // FileFor trusts this pointer without consulting the map, so it must not outlast the file.
  LastFoundFile() = {};
  // New text may be shorter than the old tail: 4 bytes written at 90 of a 100-byte file leave 6
  // stale ones, cut here at 94. An append that wrote nothing keeps its length and its mark.
  if (file->mode == FileMode::kAppend && file->written &&
      System().FTruncate(file->fd, static_cast<off_t>(file->position)) != 0) {
    WarningLine("updesc: cannot cut " + file->name +
                " after its last line: " + std::strerror(errno));
  }
  System().Close(file->fd);
}

void CloseAllFiles() {
  while (!OpenFiles().empty()) CloseFile(OpenFiles().begin()->first);
}

int OpenFileCount() { return static_cast<int>(OpenFiles().size()); }

void WriteText(int number, std::string_view text) {
  NumberedFile& file = FileFor(number, Place::kWriteText);
  RequireMode(file, CanWrite(file), Place::kWriteText, "write to");
  // Returns before `written` is set, so empty text does not make CloseFile cut an appended file at
  // its mark.
  if (text.empty()) return;
  if (!WriteAllAt(file.fd, text, file.position)) {
    // Saved because the restoring calls may change errno, and the error to report is that of the
    // write.
    const int error = errno;
    if (file.mode == FileMode::kAppend) RestoreAppendedFile(file);
    RaiseSystemError(error, Place::kWriteText, file.name, "cannot write " + file.name);
  }
  file.written = true;
}

// Text and line end go out in one WriteText call, so an empty line still writes two bytes.
void WriteLine(int number, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(number, line);
}

std::int64_t FileLength(int number) {
  NumberedFile& file = FileFor(number, Place::kFileLength);
  struct stat status;
  // Asks the system for the size now. An appended file still counts any old tail beyond the
  // position until CloseFile cuts it.
  if (System().FStat(file.fd, &status) != 0) {
    RaiseSystemError(errno, Place::kFileLength, file.name, "cannot measure " + file.name);
  }
  return status.st_size;
}

std::optional<FileIdentity> FileIdentityOf(int number) {
  const auto found = OpenFiles().find(number);
  struct stat status;
  // A number that is not open and a failed query both give no value instead of an exception.
  if (found == OpenFiles().end() || System().FStat(found->second->fd, &status) != 0) {
    return std::nullopt;
  }
  return posix::IdentityOf(status);
}

}  // namespace support
