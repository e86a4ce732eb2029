// The corpus of real DOS-era and later archives, walked to the members, sizes and dates their
// own listings show. Skipped when UPDESC_CORPUS_DIR names no folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/skip.h"
#include "testing/walk_helpers.h"

namespace archive_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::CorpusFile;
using testing_support::TempDir;

struct CorpusCase {
  std::string file;
  std::string open_as;  // a copy's name where the file's own extension names no format
  std::vector<Reported> members;
};

// Expected values: ZIP from `unzip -Z` (dates from the headers the reader reads, the local ones
// where their walk goes through: where they differ from the central directory, as read with
// xxd); LZH from `lhasa l`; ARJ from
// `arj v` (directory entries left out); ARC and ZOO, which no installed tool lists, read from
// the bytes, the sizes agreeing with the same files in the other formats; RAR's counts, sizes and
// dates from `lsar -j` (names as stored: `\` between folders, the code-page name in front of a
// Unicode one; RAR 5 times, UTC, as local dates in UTC).
const std::vector<CorpusCase>& Corpus() {
  static const std::vector<CorpusCase> cases = {
      {"zip/SHRUNK.ZIP",
       "",
       {{"TEST1.XML", 76, 66, "02-27-2012"}, {"TEST2.XML", 81, 76, "02-27-2012"}}},
      {"zip/Zip.shrink.zip",
       "",
       {{"TECT.TXT", 15498, 5391, "08-01-2022"},
        {"TEST.EXE", 45056, 25138, "08-01-2022"},
        {"TEST.JPG", 40372, 40372, "08-01-2022"}}},
      // The third name is code page 437, as PKZIP stored it.
      {"zip/Zip.implode.zip",
       "",
       {{"EXE/TEST.EXE", 45056, 19828, "08-01-2022"},
        {"JPG/TEST.JPG", 40372, 40372, "08-01-2022"},
        {"\xE2\xA5\xE1\xE2.txt", 15498, 2942, "08-01-2022"}}},
      // Data descriptors: the local headers state no sizes, so the members come from the
      // central directory (this writer left the local date word 0, not the central one).
      {"zip/Zip.deflate.dd.zip",
       "",
       {{"\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", 15498, 2741, "07-05-2011"},
        {"exe/test.exe", 45056, 19002, "07-05-2011"},
        {"jpg/test.jpg", 40372, 38922, "07-05-2011"}}},
      {"zip/Zip.none.datadescriptors.zip",
       "",
       {{"first.txt", 199, 199, "05-13-2019"}, {"second.txt", 197, 197, "05-13-2019"}}},
      {"zip/test_read_format_zip_length_at_end.zip", "", {{"hello.txt", 6, 8, "09-18-2011"}}},
      // Text or a program in front of the first local header: read from the central directory.
      {"zip/COMPRESS-621.zip", "", {{"COMPRESS-621.txt", 50, 52, "12-07-2022"}}},
      {"zip/test_read_format_zip_sfx.bin",
       "SFX.ZIP",
       {{"file0", 0, 0, "11-06-2012"}, {"build.sh", 23, 23, "11-06-2012"}}},
      {"lzh/lha213_lh5.lzh", "", {{"GPL-2", 18092, 7004, "01-01-2010"}}},
      {"lzh/lha255e_lh5.lzh", "", {{"GPL-2", 18092, 7004, "01-01-2010"}}},
      {"lzh/lharc113_lh1.lzh", "", {{"GPL-2", 18092, 7518, "01-01-2010"}}},
      // Level 1: the directory is in an extended header, whose bytes the packed size includes.
      {"lzh/lha213_subdir.lzh", "", {{"HELLO.TXT", 12, 35, "01-01-2010"}}},
      {"lzh/lha255e_subdir.lzh", "", {{"HELLO.TXT", 12, 35, "01-01-2010"}}},
      {"lzh/lh2_222_subdir.lzh", "", {{"subdir\\SUBDIR2\\HELLO.TXT", 14, 14, "06-28-2025"}}},
      {"lzh/lha213_sfx.exe", "SFX.LZH", {}},
      {"lzh/lharc113_sfx.com", "SFXC.LZH", {}},
      // Level 2: names from extended header 01h, without the directories that lhasa shows in
      // front of them; the two directory entries have an empty name and are passed over.
      {"lzh/test-msdos-l2.lha",
       "",
       {{"test1.txt", 14, 14, "08-13-2025"}, {"test2.txt", 14, 14, "08-13-2025"}}},
      {"arj/Arj.store.arj",
       "",
       {{"TECT.TXT", 15498, 15498, "08-01-2022"},
        {"EXE/TEST.EXE", 45056, 45056, "03-23-2024"},
        {"JPG/TEST.JPG", 40372, 40372, "03-23-2024"}}},
      {"arj/Arj.method1.arj",
       "",
       {{"EXE/TEST.EXE", 45056, 18963, "03-23-2024"},
        {"JPG/TEST.JPG", 40372, 38930, "03-23-2024"},
        {"TECT.TXT", 15498, 2752, "08-01-2022"}}},
      {"arj/Arj.store.split.arj", "", {{"EXE/TEST.EXE", 19261, 19261, "03-23-2024"}}},
      // ARJ for Unix: a Unix time (2010-02-19 06:48:58 UTC, 4B7E345Ah) in the date field.
      {"arj/p.arj", "", {{"t/t.txt", 2, 9, "02-19-2010"}}},
      {"arc/Arc.crunched.arc",
       "",
       {{"TECT.TXT", 15498, 5252, "03-11-2025"},
        {"TEST.EXE", 45056, 28040, "03-11-2025"},
        {"TEST.JPG", 40372, 39864, "03-11-2025"}}},
      {"arc/Arc.squashed.arc",
       "",
       {{"TECT.TXT", 15498, 5390, "03-23-2024"},
        {"TEST.EXE", 45056, 25383, "03-23-2024"},
        {"TEST.JPG", 40372, 39895, "03-23-2024"}}},
      {"arc/Arc.squeezed.arc",
       "",
       {{"TECT.TXT", 15498, 8651, "08-01-2022"},
        {"TEST.EXE", 45056, 28040, "03-23-2024"},
        {"TEST.JPG", 40372, 39864, "03-23-2024"}}},
      {"arc/Arc.uncompressed.arc",
       "",
       {{"TECT.TXT", 15498, 15498, "08-01-2022"},
        {"TEST.EXE", 45056, 45056, "03-23-2024"},
        {"TEST.JPG", 40372, 40372, "03-23-2024"}}},
      {"arc/t.arc", "", {{"t.txt", 2, 2, "02-22-2013"}, {"t2.txt", 2, 2, "02-22-2013"}}},
      {"zoo/t.zoo", "", {{"t.txt", 2, 2, "12-18-2012"}, {"t2.txt", 2, 2, "02-22-2013"}}},
      {"rar/RAR250.RAR",
       "",
       {{"TESTDAT1.TXT", 2009, 931, "02-14-2025"},
        {"TESTDAT2.TXT", 469, 162, "02-14-2025"},
        {"TESTDAT3.TXT", 81410, 21818, "02-14-2025"}}},
      // The code-page name of a Unicode one, as stored; directories count.
      {"rar/Rar.rar",
       "",
       {{"\xE2\xA5\xE1\xE2.txt", 15498, 2714, "06-23-2011"},
        {"exe\\test.exe", 45056, 18039, "05-19-2002"},
        {"jpg\\test.jpg", 40372, 38976, "07-05-2011"},
        {"Empty", 0, 0, "07-05-2011"},
        {"exe", 0, 0, "07-05-2011"},
        {"jpg", 0, 0, "07-05-2011"}}},
      {"rar/Rar.solid.rar",
       "",
       {{"\xE2\xA5\xE1\xE2.txt", 15498, 2714, "06-23-2011"},
        {"exe\\test.exe", 45056, 18010, "05-19-2002"},
        {"jpg\\test.jpg", 40372, 38977, "07-05-2011"},
        {"Empty", 0, 0, "07-05-2011"},
        {"exe", 0, 0, "07-05-2011"},
        {"jpg", 0, 0, "07-05-2011"}}},
      {"rar/Rar15.rar",
       "",
       {{"EXE", 0, 0, "02-19-2023"},
        {"EXE\\TEST.EXE", 45056, 18672, "08-01-2022"},
        {"JPG", 0, 0, "02-19-2023"},
        {"JPG\\TEST.JPG", 40372, 38760, "08-01-2022"},
        {"TECT.TXT", 15498, 2815, "08-01-2022"}}},
      {"rar/Rar2.rar",
       "",
       {{"exe", 0, 0, "02-15-2022"},
        {"jpg", 0, 0, "02-14-2022"},
        {"exe\\test.exe", 45056, 18349, "02-14-2022"},
        {"jpg\\test.jpg", 40372, 38952, "02-14-2022"},
        {"????.txt", 15498, 2706, "02-14-2022"}}},
      {"rar/Rar4.rar",
       "",
       {{"exe\\test.exe", 45056, 18037, "04-19-2022"},
        {"jpg\\test.jpg", 40372, 38973, "04-19-2022"},
        {"????.txt", 15498, 2729, "04-19-2022"},
        {"exe", 0, 0, "04-19-2022"},
        {"jpg", 0, 0, "04-19-2022"}}},
      // lsar takes it for the last volume of Rar2.rar, Rar4.rar and Rar5.rar beside it: these
      // are its listing of a copy under another name.
      {"rar/Rar5.rar",
       "",
       {{"exe/test.exe", 45056, 17943, "05-19-2002"},
        {"jpg/test.jpg", 40372, 38984, "07-05-2011"},
        {"\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", 15498, 2728, "06-24-2011"},
        {"Empty", 0, 0, "07-05-2011"},
        {"exe", 0, 0, "07-05-2011"},
        {"jpg", 0, 0, "07-05-2011"}}},
      {"rar/Rar5.solid.rar",
       "",
       {{"\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", 15498, 2728, "06-24-2011"},
        {"exe/test.exe", 45056, 17911, "05-19-2002"},
        {"jpg/test.jpg", 40372, 38996, "07-05-2011"},
        {"Empty", 0, 0, "07-05-2011"},
        {"exe", 0, 0, "07-05-2011"},
        {"jpg", 0, 0, "07-05-2011"}}},
      {"rar/commented.rar", "", {{"file.txt", 12, 12, "11-18-2009"}}},
      {"rar/directories.rar",
       "",
       {{"dirwithsth\\fileindir.txt", 32, 32, "11-25-2009"},
        {"dirwithsth", 0, 0, "11-25-2009"},
        {"emptydir", 0, 0, "11-25-2009"}}},
      {"rar/dirs_and_extra_headers.rar",
       "",
       {{"?\\%2Fempty%2E\\file7.txt", 6, 6, "05-04-2010"},
        {"?\\file3.txt", 6, 6, "05-02-2010"},
        {"?\\file4_?.txt", 6, 6, "05-02-2010"},
        {"?\\?_2\\file5.txt", 6, 6, "05-02-2010"},
        {"?\\?_2\\file6_?.txt", 6, 6, "05-02-2010"},
        {"file1.txt", 6, 6, "05-02-2010"},
        {"file2_?.txt", 6, 6, "05-02-2010"},
        {"with_streams.txt", 31, 31, "05-02-2010"},
        {"?\\%2Fempty%2E", 0, 0, "05-04-2010"},
        {"?\\empty", 0, 0, "05-02-2010"},
        {"?\\?_2", 0, 0, "05-02-2010"},
        {"?", 0, 0, "05-04-2010"},
        {"allow_everyone_ni", 0, 0, "05-02-2010"}}},
      {"rar/encrypted_only_files.rar",
       "",
       {{"encfile1.txt", 26, 48, "11-30-2009"}, {"encfile2.txt", 26, 48, "11-30-2009"}}},
      {"rar/latest_winrar.rar",
       "",
       {{"1.txt", 5, 17, "06-11-2004"}, {"2.txt", 5, 16, "06-11-2004"}}},
      {"rar/linux_rar.rar",
       "",
       {{"plain.txt", 15, 25, "06-11-2004"},
        {"test file with whitespaces.txt", 14, 20, "06-11-2004"}}},
      {"rar/solid.rar",
       "",
       {{"tese.txt", 787, 448, "11-22-2009"}, {"unrardll.txt", 19192, 4496, "01-18-2008"}}},
  };
  return cases;
}

TEST(RealArchives, CorpusArchivesWalkToTheirListings) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  // p.arj holds a Unix time, shown as a local date.
  const testing_support::ScopedEnvironmentVariable utc("TZ", "UTC");
  TempDir dir(true);
  for (const CorpusCase& c : Corpus()) {
    SCOPED_TRACE(c.file);
    fs::path source = CorpusFile(c.file);
    // A missing archive would be created by the open, inside the shared corpus.
    ASSERT_TRUE(fs::is_regular_file(source));
    std::string name = source.string();
    if (!c.open_as.empty()) {
      fs::copy_file(source, c.open_as);
      name = c.open_as;
    }
    Walk walk = WalkArchive(name);
    EXPECT_EQ(walk.open_status, c.members.empty() ? 9999 : 0);
    EXPECT_TRUE(walk.left_open);
    EXPECT_EQ(walk.members, c.members);
    EXPECT_EQ(walk.end_status, 9999);
  }
}

// Every header of every corpus archive is read once: members, passed-over entries and the end.
TEST(RealArchives, CorpusWalksReadEachHeaderOnce) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  struct Case {
    std::string file;
    std::int32_t reads;
  } cases[] = {
      {"zip/Zip.shrink.zip", 4},   // three local headers and the central directory
      {"arj/Arj.method1.arj", 7},  // own header, five entries, end header
      {"lzh/lha213_lh5.lzh", 2},   // one header and the 00h
      {"zoo/t.zoo", 4},            // archive header, two entries, the empty last entry
      {"rar/commented.rar", 5},    // marker, main header, comment, one member, end
      {"rar/Rar5.rar", 10},        // marker, main header, six members, quick-open data, end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(fs::is_regular_file(CorpusFile(c.file)));
    EXPECT_EQ(WalkArchive(CorpusFile(c.file).string()).reads, c.reads);
  }
}

// What `unzip -l` says of a ZIP: its members and their total unpacked size, from its last line
// ("   100926                     3 files"); nothing when it cannot list it.
struct InfoZipListing {
  std::int64_t members = 0;
  std::int64_t total = 0;
};

std::optional<InfoZipListing> InfoZipListingOf(const fs::path& zip) {
  const testing_support::ProcessResult listed =
      testing_support::RunProgram(testing_support::ProgramPath("unzip"), {"-l", zip.string()}, {});
  // 1: a warning (bytes in front of the archive), the listing whole.
  if (listed.exit_status != 0 && listed.exit_status != 1) return std::nullopt;
  const std::vector<std::string> lines = testing_support::Lines(listed.out);
  if (lines.empty()) return std::nullopt;
  InfoZipListing listing;
  std::istringstream last(lines.back());
  std::string word;
  if (!(last >> listing.total >> listing.members >> word) || !word.starts_with("file")) {
    return std::nullopt;
  }
  return listing;
}

// Every ZIP of the corpus that Info-ZIP lists is walked to as many members, of the same total
// size: those with data descriptors and stubs in front too.
TEST(RealArchives, CorpusZipsHaveTheMembersInfoZipLists) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  UPDESC_SKIP_WITHOUT("unzip");
  TempDir dir(true);
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(CorpusFile("zip"))) {
    SCOPED_TRACE(entry.path().string());
    const std::optional<InfoZipListing> listing = InfoZipListingOf(entry.path());
    if (!listing) continue;
    // The reader takes the type from the name.
    fs::copy_file(entry.path(), "LISTED.ZIP", fs::copy_options::overwrite_existing);
    Walk walk = WalkArchive("LISTED.ZIP");
    std::int64_t total = 0;
    for (const Reported& member : walk.members) total += member.original;
    EXPECT_EQ(static_cast<std::int64_t>(walk.members.size()), listing->members);
    EXPECT_EQ(total, listing->total);
    ++compared;
  }
  EXPECT_GT(compared, 0) << "no ZIP of the corpus was listed by unzip";
}

}  // namespace
}  // namespace archive_testing
