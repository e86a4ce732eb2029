// What the survey takes from each member, whichever reader lists it (the walk or libarchive):
// the count, the unpacked total, the newest and oldest dates, and the member that is FILE_ID.DIZ.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/run_state.h"
#include "support/text.h"

namespace driver {

// `name` as the archivers write it, when that is a single name at the top level: its last
// component once empty components (a leading "/", a doubled "/", a trailing "/"), "." and a
// component followed by ".." are taken away. Nothing when more than one component is left, or
// none, or a ".." leads out. "\" separates components too where `backslash_separates`.
std::optional<std::string_view> TopLevelName(std::string_view name, bool backslash_separates);

// Whether an archiver may be asked for the member `name` as stored: a name at the top level,
// behind nothing but "./" (".\" where `backslash_separates`). Any other path to the top level
// ("-d/../FILE_ID.DIZ", "/FILE_ID.DIZ") an archiver may take for an option or a place to write.
bool HandedAsStored(std::string_view name, bool backslash_separates);

// A member whose name may make it FILE_ID.DIZ, as its header states it.
struct DescriptionCandidate {
  std::string_view name;  // as stored
  bool backslash_separates = false;  // the format's names separate directories with "\" too
  std::uint64_t unpacked_size = 0;
  std::uint32_t crc = 0;
  int crc_bits = 0;  // 0: no CRC to check
  bool encrypted = false;
};

// Counts into a RunState's survey fields, from all zero; one per survey.
class MemberTally {
 public:
  explicit MemberTally(RunState& state) : state_(state) {}

  // Counts a member of `unpacked_size` bytes into MemberCount and UnpackedTotal, which stops at
  // the largest value rather than wrap.
  void Count(std::uint64_t unpacked_size) {
    ++state_.MemberCount;
    state_.UnpackedTotal = unpacked_size > kLargestTotal - state_.UnpackedTotal
                               ? kLargestTotal
                               : state_.UnpackedTotal + unpacked_size;
  }

  // Whether a member's date is to be taken: `key`, the stored field it is made from as one
  // number, differs from the member before's. Most members share a few dates, made once each.
  bool NewDate(std::uint64_t key) {
    if (previous_key_ == key) return false;
    previous_key_ = key;
    return true;
  }

  // Takes a member's date into NewestDate and OldestDate.
  void TakeDate(support::CalendarDate date);

  // False for a name, not empty, that cannot come to FILE_ID.DIZ however the archivers write it:
  // the one test made for every member, before a candidate's facts are gathered.
  static bool MayNameDescription(std::string_view name) {
    return kMayEndDescription[static_cast<unsigned char>(name.back())];
  }

  // Takes `member` into DizFound and the Diz fields where its name comes to the top-level
  // FILE_ID.DIZ, in any case of its letters. Of the candidates, the spelling is upper case
  // where one has it, else the first one's; of those with that spelling, which the archivers
  // write to one file, one after another, the last whose stored name is handed to an archiver
  // as it is (HandedAsStored) is the member; the others are counted in DizMembersAtName.
  void NoteDescription(const DescriptionCandidate& member);

 private:
  static constexpr std::uint64_t kLargestTotal = ~std::uint64_t{0};
  // The last bytes of a name that may come to FILE_ID.DIZ: "Z" in either case, or a separator.
  static constexpr std::array<bool, 256> kMayEndDescription = [] {
    std::array<bool, 256> ends{};
    for (const char c : {'Z', 'z', '/', '\\'}) ends[static_cast<unsigned char>(c)] = true;
    return ends;
  }();

  RunState& state_;
  std::optional<std::uint64_t> previous_key_;
};

}  // namespace driver
