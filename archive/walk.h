// The one loop over an archive's members that every walker uses (the survey, the tests, the walk
// fuzz target): the format is looked up once per walk, and each member handed to a visitor.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "archive/archive.h"

namespace archive {

// The member a walk stands on, valid while the visitor runs: what every walker reads is taken
// from the header at once, the rest is asked of the session's accessors.
struct Member {
  const ArchiveSession& session;
  std::string_view name;        // as stored, a view into the session's HeaderBuffer
  std::uint64_t original_size;  // unpacked, unsigned (ZIP64 where the header refers to it)
  std::uint64_t date_key;       // EntryDateKey: equal keys, equal dates

  bool NameCut() const { return EntryNameCut(session); }
  bool InDirectory() const { return EntryInDirectory(session); }
  bool Encrypted() const { return EntryEncrypted(session); }
  bool BackslashSeparates() const { return EntryBackslashSeparates(session); }
  bool NotRegular() const { return EntryNotRegular(session); }
  // The stored CRC and its width, as EntryCrc gives them; false when the header holds none.
  bool Crc(std::uint32_t& crc, int& bits) const { return EntryCrc(session, crc, bits); }
  // As EntryDate gives it.
  support::CalendarDate Date() const { return EntryDate(session); }
};

// A reference to a callable taking `const Member&`, which must outlive the walk it is passed to:
// a pointer and a call through it, so that a walk neither allocates nor is a template. A
// callable that returns a bool stops the walk by returning false.
class MemberVisitor {
 public:
  template <typename Visit>
    requires(!std::same_as<std::remove_cvref_t<Visit>, MemberVisitor> &&
             std::invocable<Visit&, const Member&>)
  MemberVisitor(Visit&& visit)  // NOLINT: made implicitly from a lambda at the call
      : object_(const_cast<void*>(static_cast<const void*>(&visit))),
        call_(&Call<std::remove_reference_t<Visit>>) {}

  // False: the visitor asks the walk to stop.
  bool operator()(const Member& member) const { return call_(object_, member); }

 private:
  // Where the walk calls one visitor only, whole-program optimisation sees the call through
  // the pointer as a direct one: this is then inlined into the walk's loop, with the visitor.
  template <typename Visit>
  [[gnu::always_inline, gnu::flatten]] static bool Call(void* object, const Member& member) {
    Visit& visit = *static_cast<Visit*>(object);
    if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const Member&>>) {
      visit(member);
      return true;
    } else {
      return static_cast<bool>(visit(member));
    }
  }

  void* object_;
  bool (*call_)(void*, const Member&);
};

// Hands `visit` the member the session stands on and each selected member after it, while the
// status stays 0 (a visitor's false leaves the session on the member it was handed, status 0),
// then leaves the status ArchiveNext ended with, 9999. Each member is handed out once, from the
// header that lists it: a ZIP's local header, or its central directory's from the first member
// the local headers cannot report. As with ArchiveNext, the status becomes -1 whenever nothing
// is open, and any other status is left alone.
void ForEachMember(ArchiveSession& session, std::int16_t& status, MemberVisitor visit);

}  // namespace archive
