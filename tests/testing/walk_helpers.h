// Walks a whole archive the way the survey pass does, through ForEachMember, and records what
// the reader handed out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/walk.h"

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
  bool signature = false;  // SignatureFound after the open
  // The walk ended in a ZIP's central directory: from the open on, or from the member its local
  // headers could not report.
  bool from_directory = false;
  std::size_t from_local_headers = 0;  // the members reported from ZIP local headers
  std::vector<Reported> members;
  std::vector<std::uint32_t> crcs;  // each member's stored CRC, 0 where it has none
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
  walk.signature = session.SignatureFound;
  auto take = [&](const archive::Member& member) {
    if (walk.members.size() == kMaxMembers) return false;
    Reported reported;
    reported.name = std::string(member.name);
    std::uint64_t original = 0, compressed = 0;
    archive::EntrySizes(member.session, original, compressed);
    reported.original = static_cast<std::int64_t>(original);
    reported.compressed = static_cast<std::int64_t>(compressed);
    walk.longest_header = std::max(walk.longest_header, member.session.HeaderBuffer.size());
    reported.date = archive::FormatStampDate(member.session);
    walk.members.push_back(reported);
    if (!member.session.FromCentralDirectory) ++walk.from_local_headers;
    std::uint32_t crc = 0;
    int bits = 0;
    walk.crcs.push_back(member.Crc(crc, bits) ? crc : 0);
    return true;
  };
  archive::ForEachMember(session, status, take);
  walk.from_directory = session.FromCentralDirectory;
  walk.end_status = status;
  walk.reads = session.HeaderReads;
  archive::ArchiveClose(session);
  return walk;
}

}  // namespace archive_testing
