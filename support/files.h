// Numbered files, as a DOS program opens them: text files read by line or appended to, binary
// files read at a 1-based position. Built in support/posix/files/; failures raise RunTimeError
// with DOS numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_identity.h"
#include "support/text.h"

namespace support {

enum class FileMode { kInput, kOutput, kAppend, kBinary };

// The lowest file number from 1 up that is not open.
int FreeFileNumber();

// Input: must exist (53). Output: created or emptied. Append: created if missing, writing starts
// at the end or at the first 1Ah among the last 256 bytes (no line end is added; ReplaceFile
// adds one). Binary: created empty if missing, opened read-write, else write-only, else
// read-only. Raises 64 for an empty name or a name with "*" or "?" that names no existing entry,
// 55 when `number` is open, and the system's refusal otherwise.
// With kNoLinks, a symbolic link at `name` is refused (75) instead of followed.
enum class Links { kFollow, kNoLinks };
void OpenFile(int number, std::string_view name, FileMode mode, Links links = Links::kFollow);

// An output or append file ends at the last byte written. A number not open is ignored.
void CloseFile(int number);
void CloseAllFiles();
int OpenFileCount();

// A numbered file opened by OpenFile for as long as the object lives, closed on every way out.
class OpenedFile {
 public:
  OpenedFile(int number, std::string_view name, FileMode mode, Links links = Links::kFollow)
      : number_(number) {
    OpenFile(number, name, mode, links);
  }
  ~OpenedFile() { CloseFile(number_); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  int number() const { return number_; }

 private:
  int number_;
};

// Writes the bytes as they are (no line end). Raises 54 for an input or binary file, 52 when
// not open, 61 when the disk is full (an append leaves the file as it was then).
void WriteText(int number, std::string_view text);
// `text` followed by CR LF.
void WriteLine(int number, std::string_view text);

// Where a line ends: at a CR (then one LF after it is part of the line end, and a lone LF is
// data), or also at a lone LF, as in text made on Unix.
enum class LineEnds { kCr, kCrOrLf };

// Bytes up to a CR; the CR and one LF after it are consumed. A lone LF is data, or with kCrOrLf a
// line end that is consumed; 1Ah or the end of the data ends the line without being consumed.
// Raises 62 with nothing left, 15 past `longest` bytes (at most kMaxTextLength), 54 for a file
// not open for input, 52 when not open.
std::string ReadLine(int number, LineEnds ends = LineEnds::kCr,
                     std::size_t longest = kMaxTextLength);

// Input files: no byte left, or the next byte is 1Ah. Binary files: the latest ReadBytes came
// back short. Raises 54 for output or append files, 52 when not open.
bool AtEnd(int number);

// The file's length in bytes, however large.
std::int64_t FileLength(int number);

// Which file is open as `number`; none when it is not open or the system cannot say.
std::optional<FileIdentity> FileIdentityOf(int number);

// The length in bytes of the file FileExists finds at `name`, absent when it finds none. Opens
// and closes it on the lowest free number; raises as OpenFile does (a directory: 75).
std::optional<std::int64_t> FileSize(std::string_view name);

// The local date of the file's last change as MM-DD-YYYY; empty when it cannot be read.
std::string ModificationDateText(std::string_view name);

// Binary files: the 1-based position of the next byte to read. SeekTo below 1 raises 63; a
// position past the end is allowed, and reading there gives no bytes.
void SeekTo(int number, std::int64_t position);
std::int64_t Position(int number);

// The 1-based position of the byte at the 0-based `offset` (as archive records store offsets),
// and the offset of the byte at 1-based `position`: the one place the two are converted.
constexpr std::int64_t PositionOf(std::int64_t offset) { return offset + 1; }
constexpr std::int64_t OffsetOf(std::int64_t position) { return position - 1; }

// Binary files: up to `count` bytes from the position, fewer (possibly none) near the end, which
// sets the end flag. Raises 54 for other modes, 52 when not open.
std::string ReadBytes(int number, int count);
// ReadBytes into `bytes`, reusing its storage: the walk reads a header this way at every step.
void ReadBytesInto(int number, int count, std::string& bytes);

}  // namespace support
