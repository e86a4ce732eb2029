// The table of numbered files that the POSIX file services share. Included by
// support/posix/files/ only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/files.h"

namespace support::posix {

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

// The open files by number; the last one looked up is kept, since the walk asks for the same
// file several times per header.
inline std::map<int, std::unique_ptr<NumberedFile>>& OpenFiles() {
  static std::map<int, std::unique_ptr<NumberedFile>> files;
  return files;
}
struct LastFound {
  int number = 0;
  NumberedFile* file = nullptr;
};
inline LastFound& LastFoundFile() {
  static LastFound last;
  return last;
}

[[gnu::noinline]] NumberedFile& FindOpenFile(int number, Place place);

inline NumberedFile& FileFor(int number, Place place) {
  const LastFound& last = LastFoundFile();
  if (last.file != nullptr && last.number == number) [[likely]] {
    return *last.file;
  }
  return FindOpenFile(number, place);
}

// "for input", "for appending"...: how a message names the mode.
const char* ModeWords(FileMode mode);

[[noreturn, gnu::noinline]] void RaiseWrongMode(const NumberedFile& file, Place place,
                                                const char* action);

inline void RequireMode(const NumberedFile& file, bool allowed, Place place, const char* action) {
  if (!allowed) [[unlikely]] {
    RaiseWrongMode(file, place, action);
  }
}

inline bool CanWrite(const NumberedFile& file) {
  return file.mode == FileMode::kOutput || file.mode == FileMode::kAppend;
}

}  // namespace support::posix
