// The 8.3 member mask and the whole-name match of the directory search.
#include "support/wildcards.h"

#include <string>

#include "support/text.h"

namespace support {

namespace {

constexpr std::size_t kBaseWidth = 8;
constexpr std::size_t kExtensionStart = 9;
constexpr std::size_t kExtensionWidth = 3;

// Reading of the text goes on after the next "." (or at its end).
void SkipPastDot(std::string_view text, std::size_t& next) {
  std::size_t dot = text.find('.', next);
  next = dot == std::string_view::npos ? text.size() : dot + 1;
}

void FillField(std::string_view text, std::size_t& next, NamePattern& pattern, std::size_t start,
               std::size_t width, bool base) {
  auto rest = [&](std::size_t place, char fill) {
    for (; place < width; ++place) pattern[start + place] = fill;
  };
  for (std::size_t place = 0; place < width;) {
    if (next >= text.size()) return rest(place, '\0');
    char c = text[next++];
    // A name starting with "." has any base: ".PROFILE" gives ********.PRO.
    if (c == '.') return rest(place, base && place == 0 ? '*' : '\0');
    if (c == '*') {
      rest(place, '*');
      return SkipPastDot(text, next);
    }
    pattern[start + place++] = c;
    if (place == width) return SkipPastDot(text, next);
  }
}

bool PlaceMatches(char mask, char name) {
  return mask == '*' || (mask == '?' && name != '\0') || mask == name;
}

}  // namespace

NamePattern NamePatternOf(std::string_view text) {
  NamePattern pattern{};
  std::size_t next = 0;
  FillField(text, next, pattern, 0, kBaseWidth, true);
  pattern[kBaseWidth] = '.';
  FillField(text, next, pattern, kExtensionStart, kExtensionWidth, false);
  return pattern;
}

bool TakesEveryName(const NamePattern& mask) {
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (i != kBaseWidth && mask[i] != '*') return false;
  }
  return true;
}

// Kept out of line: the walk inlines everything else it calls per member, and this needs a
// pattern of its own on the stack.
[[gnu::noinline]] bool PatternMatches(const NamePattern& mask, std::string_view name) {
  NamePattern given = NamePatternOf(name);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!PlaceMatches(mask[i], given[i])) return false;
  }
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  const std::string folded_pattern = UpperCase(pattern);
  const std::string folded_name = UpperCase(name);
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string::npos;
  std::size_t star_name = 0;
  while (n < folded_name.size()) {
    if (p < folded_pattern.size() &&
        (folded_pattern[p] == '?' || folded_pattern[p] == folded_name[n])) {
      ++p;
      ++n;
    } else if (p < folded_pattern.size() && folded_pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < folded_pattern.size() && folded_pattern[p] == '*') ++p;
  return p == folded_pattern.size();
}

}  // namespace support
