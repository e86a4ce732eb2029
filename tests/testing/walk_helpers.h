// Walks a whole archive the way the survey pass does and records what the reader handed out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace archive_testing {

// Sizes as signed numbers, so expectations compare with any integer literal.
struct Reported {
  std::string name;
  std::int64_t original = 0;
  std::int64_t compressed = 0;
  std::string date;
  bool operator==(const Reported&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Reported& member) {
  return out << "{\"" << member.name << "\", " << member.original << ", " << member.compressed
             << ", " << member.date << "}";
}

struct Walk {
  std::int16_t open_status = 0;
  bool left_open = false;  // the open left a file to close
  std::vector<Reported> members;
  std::int16_t end_status = 0;
  std::int32_t reads = 0;
  std::size_t longest_header = 0;  // HeaderBuffer's largest size while on a member
};

// Reported members stop here, so a walk that never ends fails instead of filling memory.
inline constexpr std::size_t kMaxMembers = 100000;

inline Walk WalkArchive(std::string_view name, std::string_view mask = "*.*") {
  archive::ArchiveSession session;
  Walk walk;
  std::int16_t status = archive::kOnMember;
  archive::ArchiveOpen(session, name, mask, status);
  walk.open_status = status;
  walk.left_open = session.ArchiveFile != 0;
  while (status == archive::kOnMember && walk.members.size() < kMaxMembers) {
    Reported member;
    member.name = archive::EntryName(session);
    std::uint64_t original = 0, compressed = 0;
    archive::EntrySizes(session, original, compressed);
    member.original = static_cast<std::int64_t>(original);
    member.compressed = static_cast<std::int64_t>(compressed);
    walk.longest_header = std::max(walk.longest_header, session.HeaderBuffer.size());
    member.date = archive::FormatStampDate(session);
    walk.members.push_back(member);
    archive::ArchiveNext(session, status);
  }
  walk.end_status = status;
  walk.reads = session.HeaderReads;
  archive::ArchiveClose(session);
  return walk;
}

}  // namespace archive_testing
