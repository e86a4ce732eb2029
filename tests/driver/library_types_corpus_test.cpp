// The real RAR, 7Z and TBZ2 archives of the corpus (RAR 1.5 to 5, solid ones, LZMA2 and PPMd
// 7Z): their members and sizes as bsdtar lists them, and a refusal where bsdtar cannot list them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

struct Listing {
  bool whole = false;  // bsdtar listed every member without an error
  std::int64_t members = 0;
  std::uint64_t bytes = 0;
};

// `bsdtar -tvf`: one line per member, its size the fifth column.
Listing BsdtarListing(const fs::path& archive) {
  const auto result = testing_support::RunProgram("/usr/bin/env", {"bsdtar", "-tvf", archive}, {});
  Listing listing;
  listing.whole = result.exit_status == 0;
  for (const std::string& line : testing_support::Lines(result.out)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    ++listing.members;
    listing.bytes += std::stoull(field);
  }
  return listing;
}

std::string Grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

using LibraryTypesCorpus = testing_support::UpdescRunTest;

TEST_F(LibraryTypesCorpus, MembersAndSizesAreThoseBsdtarLists) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  UPDESC_SKIP_WITHOUT("bsdtar");
  int archives = 0;
  for (const char* folder : {"rar", "7z", "tbz"}) {
    for (const auto& entry : fs::directory_iterator(testing_support::CorpusFile(folder))) {
      SCOPED_TRACE(entry.path().filename().string());
      ++archives;
      const Listing listing = BsdtarListing(entry.path());
      WriteFile(work_ / "DESC.TXT", testing_support::kOldEntry);

      const auto result =
          Run({entry.path().string(), "DESC.TXT", "/U"}, {.system_programs = false});

      if (!listing.whole) {
        // libarchive cannot go on past the first member of a solid RAR 2.9 to 4.
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_NE(result.err.find("cannot be read as a RAR archive"), std::string::npos)
            << result.err;
        EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), testing_support::kOldEntry);
        continue;
      }
      EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
      const auto tail = Tail(result);
      ASSERT_GE(tail.size(), 2u) << result.out;
      const char* files = listing.members == 1 ? " File - New:" : " Files - New:";
      EXPECT_TRUE(tail[0].starts_with("| " + std::to_string(listing.members) + files)) << tail[0];
      EXPECT_EQ(tail[1], "| Uncompressed Size: " + Grouped(listing.bytes) + " bytes");
    }
  }
  EXPECT_GE(archives, 10);
}

}  // namespace
