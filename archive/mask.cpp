// Member selection: a mask and a name compared place by place in their 8.3 patterns.
#include "archive/archive.h"
#include "archive/name_pattern.h"

namespace archive {

bool MaskMatch(std::string_view mask, std::string_view name) {
  return PatternMatches(NamePatternOf(mask), name);
}

}  // namespace archive
