// Small file and string helpers shared by the run and the ZIP probe.
#include "support/file_utils.h"

#include "support/errors.h"
#include "support/os.h"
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

std::string PadRight(std::string_view text, int width) {
  if (width < 0) {
    throw RunTimeError(kInvalidArgument, Place::kPadRight, "PadRight to " + std::to_string(width));
  }
  const auto size = static_cast<int>(text.size());
  if (size < width) return Join(text, Blanks(width - size));
  return LeftPart(text, width);
}

int LastInstr(int start, std::string_view text, std::string_view pattern) {
  if (start < 0) {
    throw RunTimeError(kInvalidArgument, Place::kLastInstr,
                       "LastInstr from " + std::to_string(start));
  }
  // Each search starts one byte after the previous find, so overlapping occurrences count.
  int last = 0;
  for (int found = FindFrom(start == 0 ? 1 : start, text, pattern); found > 0;
       found = FindFrom(found + 1, text, pattern)) {
    last = found;
  }
  return last;
}

}  // namespace support
