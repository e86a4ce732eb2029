// The members' count, total, dates and FILE_ID.DIZ, taken one member at a time.
#include "driver/member_tally.h"

#include <algorithm>
#include <vector>

namespace driver {

namespace {

// The date as the date line shows and orders it: the year within four digits, where a Unix time
// far from today lies outside them (a header's month and day always have two digits at most).
support::CalendarDate ShownRange(support::CalendarDate date) {
  return {std::clamp(date.year, 0, 9999), date.month, date.day};
}

bool IsSeparator(char c, bool backslash_separates) {
  return c == '/' || (backslash_separates && c == '\\');
}

}  // namespace

std::optional<std::string_view> TopLevelName(std::string_view name, bool backslash_separates) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end], backslash_separates)) ++end;
    const std::string_view component = name.substr(start, end - start);
    if (component == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
    } else if (!component.empty() && component != ".") {
      kept.push_back(component);
    }
    start = end + 1;
  }
  if (kept.size() != 1) return std::nullopt;
  return kept.front();
}

bool HandedAsStored(std::string_view name, bool backslash_separates) {
  while (name.size() > 2 && name[0] == '.' && IsSeparator(name[1], backslash_separates)) {
    name.remove_prefix(2);
  }
  return TopLevelName(name, backslash_separates) == name;
}

void MemberTally::NoteDescription(const DescriptionCandidate& member) {
  const std::optional<std::string_view> top =
      TopLevelName(member.name, member.backslash_separates);
  if (!top || top->size() != kDizName.size() || !support::SameIgnoringCase(*top, kDizName)) return;
  if (!state_.DizFound || (*top == kDizName && state_.DizFileName != kDizName)) {
    state_.DizFileName = *top;
    state_.DizMembersAtName = 0;
    state_.DizMemberName.clear();
    state_.DizUnhandedName.clear();
  }
  if (*top != state_.DizFileName) return;
  state_.DizFound = true;
  ++state_.DizMembersAtName;
  if (!HandedAsStored(member.name, member.backslash_separates)) {
    state_.DizUnhandedName = member.name;
    return;
  }
  state_.DizMemberName = member.name;
  state_.DizMemberSize = member.unpacked_size;
  state_.DizMemberCrc = member.crc;
  state_.DizMemberCrcBits = member.crc_bits;
  state_.DizMemberEncrypted = member.encrypted;
}

void MemberTally::TakeDate(support::CalendarDate date) {
  const support::CalendarDate shown = ShownRange(date);
  if (!state_.OldestDate || shown < *state_.OldestDate) state_.OldestDate = shown;
  if (!state_.NewestDate || shown > *state_.NewestDate) state_.NewestDate = shown;
}

}  // namespace driver
