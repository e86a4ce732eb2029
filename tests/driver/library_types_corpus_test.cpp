// The real 7Z and TBZ2 archives of the corpus (LZMA2 and PPMd 7Z): their members and sizes as
// bsdtar lists them, and a refusal where bsdtar cannot list them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/expect.h"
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

using LibraryTypesCorpus = testing_support::UpdescRunTest;

TEST_F(LibraryTypesCorpus, MembersAndSizesAreThoseBsdtarLists) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  UPDESC_SKIP_WITHOUT("bsdtar");
  int archives = 0;
  for (const char* folder : {"7z", "tbz"}) {
    for (const auto& entry : fs::directory_iterator(testing_support::CorpusFile(folder))) {
      SCOPED_TRACE(entry.path().filename().string());
      ++archives;
      const Listing listing = BsdtarListing(entry.path());
      WriteFile(work_ / "DESC.TXT", testing_support::kOldEntry);

      const auto result =
          Run({entry.path().string(), "DESC.TXT", "/U"}, {.system_programs = false});

      if (!listing.whole) {
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_NE(result.err.find(" cannot be read as a"), std::string::npos)
            << result.err;
        EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), testing_support::kOldEntry);
        continue;
      }
      EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
      const auto tail = Tail(result);
      ASSERT_GE(tail.size(), 2u) << result.out;
      EXPECT_TRUE(tail[0].starts_with(testing_support::DateLineStart(listing.members))) << tail[0];
      EXPECT_EQ(tail[1], testing_support::SizeLineOf(listing.bytes));
    }
  }
  EXPECT_GE(archives, 4);
}

}  // namespace
