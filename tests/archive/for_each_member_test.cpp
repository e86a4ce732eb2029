// ForEachMember against the reader's own step: a visitor is handed exactly the members that
// ArchiveNext stands on, with the facts the accessors give, also where a ZIP's central directory
// takes over from its local headers; a visitor that asks to stop leaves the walk on its member.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/walk.h"
#include "testing/archive_images.h"
#include "testing/files.h"
#include "testing/zip_image.h"

namespace archive_testing {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

struct Seen {
  std::string name;
  std::uint64_t original = 0;
  std::uint64_t date_key = 0;
  bool in_directory = false;
  bool from_central_directory = false;
  bool operator==(const Seen&) const = default;
};

struct Listing {
  std::vector<Seen> members;
  std::int16_t end_status = 0;
  bool operator==(const Listing&) const = default;
};

// The walk a caller of ArchiveNext makes, reading each member through the accessors.
Listing Stepped(std::string_view name, std::string_view mask) {
  archive::ArchiveSession session;
  Listing listing;
  std::int16_t status = archive::kOnMember;
  archive::ArchiveOpen(session, name, mask, status);
  while (status == archive::kOnMember) {
    std::uint64_t original = 0, compressed = 0;
    archive::EntrySizes(session, original, compressed);
    listing.members.push_back({archive::EntryName(session), original,
                               archive::EntryDateKey(session), archive::EntryInDirectory(session),
                               session.FromCentralDirectory});
    archive::ArchiveNext(session, status);
  }
  listing.end_status = status;
  archive::ArchiveClose(session);
  return listing;
}

// The same walk through ForEachMember, reading what the member view holds.
Listing Visited(std::string_view name, std::string_view mask) {
  archive::ArchiveSession session;
  Listing listing;
  std::int16_t status = archive::kOnMember;
  archive::ArchiveOpen(session, name, mask, status);
  archive::ForEachMember(session, status, [&](const archive::Member& member) {
    listing.members.push_back({std::string(member.name), member.original_size, member.date_key,
                               member.InDirectory(), member.session.FromCentralDirectory});
  });
  listing.end_status = status;
  archive::ArchiveClose(session);
  return listing;
}

TEST(ForEachMember, VisitsWhatArchiveNextStandsOn) {
  struct Case {
    std::string label, file, bytes, mask;
  };
  std::vector<Case> cases;
  for (const testing_support::LabelledZip& zip : testing_support::DirectoryOnlyZips()) {
    cases.push_back({zip.label, "UPLOAD.ZIP", zip.bytes, "*.*"});
  }
  std::vector<testing_support::ZipMember> packed = testing_support::UploadMembers();
  packed[0].method = 8;  // an unpacked size other than the packed one
  packed[0].unpacked_size = 600;
  cases.push_back({"a mask", "MASKED.ZIP", testing_support::ZipOf(packed), "*.TXT"});
  ArchiveImage lzh;
  AddLzhLevel2(lzh, "FILE_ID.DIZ", {{1, "FILE_ID.DIZ"}}, "description", kDay1);
  AddLzhLevel2(lzh, "README.TXT", {{2, "docs\xFF"}, {1, "README.TXT"}}, "a longer text", kDay2);
  cases.push_back({"a directory stored apart from the name", "DIRS.LZH", lzh.bytes(), "*.*"});
  TempDir dir(true);
  bool taken_over = false;  // a walk of local headers went on in the central directory
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(c.file, c.bytes);
    const Listing stepped = Stepped(c.file, c.mask);
    ASSERT_FALSE(stepped.members.empty());
    EXPECT_EQ(Visited(c.file, c.mask), stepped);
    taken_over = taken_over || (!stepped.members.front().from_central_directory &&
                                stepped.members.back().from_central_directory);
  }
  EXPECT_TRUE(taken_over) << "no case goes on from local headers into the central directory";
}

TEST(ForEachMember, AVisitorThatStopsLeavesTheWalkOnItsMember) {
  TempDir dir(true);
  WriteFile("UPLOAD.ZIP", testing_support::ZipOf(testing_support::UploadMembers()));
  archive::ArchiveSession session;
  std::int16_t status = archive::kOnMember;
  archive::ArchiveOpen(session, "UPLOAD.ZIP", "*.*", status);
  std::vector<std::string> names;
  auto until_second = [&](const archive::Member& member) {
    names.emplace_back(member.name);
    return names.size() < 2;
  };
  archive::ForEachMember(session, status, until_second);
  EXPECT_EQ(status, archive::kOnMember);
  EXPECT_EQ(archive::EntryName(session), names.back());
  // A walk started again begins on that member.
  archive::ForEachMember(session, status,
                         [&](const archive::Member& member) { names.emplace_back(member.name); });
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "FILE_ID.DIZ", "FILE_ID.DIZ", "B.TXT"}));
  EXPECT_EQ(status, archive::kNoMoreMembers);
  archive::ArchiveClose(session);
}

}  // namespace
}  // namespace archive_testing
