// The real archives committed as fuzz seeds, walked in every run against their checked-in
// listings in tests/data/seed_listings/, so that a change in what the reader hands out for a
// real archive shows. UPDESC_WRITE_SEED_LISTINGS=1 writes the listings instead (see
// tests/data/README.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/type_table.h"
#include "fuzz/walk_kinds.h"
#include "testing/files.h"
#include "testing/walk_helpers.h"

namespace archive_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// As the walk fuzz target has them: the seed's first byte picks the name the rest is opened as.
const std::vector<fuzz::WalkKind> kKinds = fuzz::WalkKinds();

const fs::path kSeeds = fs::path(UPDESC_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_archive_walk";
const fs::path kListings = fs::path(UPDESC_SOURCE_DIR) / "tests" / "data" / "seed_listings";

// Bytes outside printable ASCII, and the backslash, as \xHH: a listing is plain ASCII text.
std::string Escaped(std::string_view name) {
  std::string text;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

// A heading, then one line per member: name, unpacked size, packed size and date, tab apart.
std::string Listing(const fs::path& seed, const TempDir& scratch) {
  const std::string bytes = ReadFile(seed);
  if (bytes.empty()) return "an empty seed\n";
  const std::string_view open_as =
      kKinds[static_cast<unsigned char>(bytes[0]) % kKinds.size()].file_name;
  const fs::path file = scratch / open_as;
  WriteFile(file, std::string_view(bytes).substr(1));
  const Walk walk = WalkArchive(file.string());
  std::string text = "# " + seed.filename().string() + " opened as " + std::string(open_as) +
                     ": name, unpacked size, packed size, date\n";
  for (const Reported& member : walk.members) {
    text += Escaped(member.name) + "\t" + std::to_string(member.original) + "\t" +
            std::to_string(member.compressed) + "\t" + member.date + "\n";
  }
  fs::remove(file);
  return text;
}

TEST(SeedListings, RealSeedsWalkAsTheirListingsSay) {
  // Stored Unix times become local dates: the listings are in UTC.
  setenv("TZ", "UTC0", 1);
  tzset();
  const bool write = std::getenv("UPDESC_WRITE_SEED_LISTINGS") != nullptr;
  if (write) {
    fs::remove_all(kListings);
    fs::create_directories(kListings);
  }
  TempDir scratch;
  std::set<std::string> listed;
  for (const auto& entry : fs::directory_iterator(kSeeds)) {
    const std::string seed = entry.path().filename().string();
    if (!seed.starts_with("real_")) continue;
    SCOPED_TRACE(seed);
    const std::string listing = Listing(entry.path(), scratch);
    const fs::path expected = kListings / (seed + ".txt");
    listed.insert(expected.filename().string());
    if (write) {
      WriteFile(expected, listing);
    } else if (!fs::exists(expected)) {
      ADD_FAILURE() << "no listing " << expected << " (see tests/data/README.md)";
    } else {
      EXPECT_EQ(listing, ReadFile(expected));
    }
  }
  EXPECT_FALSE(listed.empty()) << "no real_* seed in " << kSeeds;
  if (!write) {
    // And none left behind by a seed that is gone.
    EXPECT_EQ(testing_support::NamesIn(kListings), listed);
  }
}

// The committed seeds' first bytes count on the kinds the walk fuzz target has always had, in
// this order; a walked type added to the table comes after them, and each has a kind.
TEST(SeedListings, TheFuzzTargetsKindsAreInTheSeedsOrder) {
  std::vector<std::string> kinds;
  std::set<std::int16_t> types;
  for (const fuzz::WalkKind& kind : kKinds) {
    kinds.push_back(kind.file_name);
    types.insert(kind.type);
  }
  const std::vector<std::string> seeds_order = {"WALK.ARC", "WALK.PAK", "WALK.LZH", "WALK.ZIP",
                                                "WALK.ZOO", "WALK.ARJ", "WALK.RAR"};
  ASSERT_GE(kinds.size(), seeds_order.size());
  kinds.resize(seeds_order.size());
  EXPECT_EQ(kinds, seeds_order);
  for (const archive::ArchiveTypeRow& row : archive::kArchiveTypes) {
    if (row.reading.walked_type != 0) {
      EXPECT_TRUE(types.contains(row.reading.walked_type)) << row.extension;
    }
  }
}

}  // namespace
}  // namespace archive_testing
