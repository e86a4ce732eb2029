// Whether a name finds a file, and a file's size and date by name: the questions the run asks of
// an upload and its description file before it opens either.
#include <sys/stat.h>

#include "support/files.h"
#include "support/names.h"
#include "support/posix/system_calls.h"
#include "support/text.h"

namespace support {

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  try {
    return NameFound(name, kWithDirectories);
  } catch (...) {
    // A bad path or name is the same answer as no match.
    return false;
  }
}

std::optional<std::int64_t> FileSize(std::string_view name) {
  if (!FileExists(name)) return std::nullopt;
  const OpenedFile file(FreeFileNumber(), name, FileMode::kInput);
  return FileLength(file.number());
}

std::string ModificationDateText(std::string_view name) {
  struct stat status;
  if (posix::System().Stat(HostPath(name).c_str(), &status) != 0) return {};
  return DateText(LocalDateOf(status.st_mtime));
}

}  // namespace support
