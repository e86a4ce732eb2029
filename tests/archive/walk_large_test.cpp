// The entry walk over members past 2 and 4 GiB in sparse files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "testing/archive_images.h"
#include "testing/files.h"
#include "testing/sparse_file.h"
#include "testing/walk_helpers.h"

namespace archive_testing {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Members past 2 GiB and past 4 GiB in sparse files: the data between the headers are holes.
TEST(Walk, ArchivesPastFourGibAreWalkedToTheirEnd) {
  // The ull suffix keeps the products in 64 bits: 5 * kGib is 5,368,709,120, which a 32-bit type
  // cannot hold.
  constexpr std::uint64_t kGib = 1ull << 30;
  struct Case {
    std::string label, file_name;
    std::vector<std::string> headers;  // each followed by its packed data, a hole
    // Runs parallel to `headers`: packed[k] is the distance from the end of header k to the next
    // header.
    std::vector<std::uint64_t> packed;
    std::string end;
    std::vector<Reported> members;
  };
  const std::string diz = "text";
  // The ZIP case takes SECOND.DAT's sizes from a ZIP64 record. The LZH case has only 32-bit
  // fields, and F0000000h (3.75 GiB) would turn negative if read as signed.
  const std::vector<Case> cases = {
      {"zip",
       "BIG.ZIP",
       {ZipHeader("FIRST.DAT", 3 * kGib, 3 * kGib, kDay1).str(),
        ZipHeader("SECOND.DAT", 0xFFFFFFFF, 0xFFFFFFFF, kDay2, 0, Zip64Record({5 * kGib, 3 * kGib}))
            .str(),
        ZipHeader("FILE_ID.DIZ", 4, 4, kDay3).str()},
       {3 * kGib, 3 * kGib, 4},
       ZipCentralDirectory().str(),
       {{"FIRST.DAT", 3 * kGib, 3 * kGib, kDay1.Text()},
        {"SECOND.DAT", 5 * kGib, 3 * kGib, kDay2.Text()},
        {"FILE_ID.DIZ", 4, 4, kDay3.Text()}}},
      {"lzh",
       "BIG.LZH",
       {LzhHeader("FIRST.DAT", 0xF0000000, 0xF0000000, kDay1).str(),
        LzhHeader("SECOND.DAT", 0xF0000000, 0xFFFFFFFF, kDay2).str(),
        LzhHeader("FILE_ID.DIZ", 4, 4, kDay3).str()},
       {0xF0000000, 0xF0000000, 4},
       std::string(1, '\0'),
       {{"FIRST.DAT", 0xF0000000, 0xF0000000, kDay1.Text()},
        {"SECOND.DAT", 0xFFFFFFFF, 0xF0000000, kDay2.Text()},
        {"FILE_ID.DIZ", 4, 4, kDay3.Text()}}},
  };
  TempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<testing_support::SparsePiece> pieces;
    std::uint64_t at = 0;
    for (std::size_t k = 0; k < c.headers.size(); ++k) {
      pieces.push_back({at, c.headers[k]});
      // Only the offset moves over the packed data. Nothing is written there, which leaves the
      // hole.
      at += c.headers[k].size() + c.packed[k];
    }
    // The last header's 4 packed bytes are real text. This has to come before the end piece is
    // added, while back() is still that header; `at` already counts them.
    pieces.back().bytes += diz;
    pieces.push_back({at, c.end});
    ASSERT_GT(at, 6 * kGib);
    // The skip leaves the whole test, so later cases are not tried either.
    if (!testing_support::WriteSparseFile(c.file_name, pieces)) {
      GTEST_SKIP() << "the file system here cannot make sparse files";
    }
    Walk walk = WalkArchive(c.file_name);
    EXPECT_EQ(walk.members, c.members);
    EXPECT_EQ(walk.end_status, 9999);
    // Three member headers and the read that finds the end.
    EXPECT_EQ(walk.reads, 4);
    // Removed at once, so that two files of this size never exist side by side.
    std::filesystem::remove(c.file_name);
  }
}

}  // namespace
}  // namespace archive_testing
