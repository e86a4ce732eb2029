// Member headers through libarchive: what each member says, only the reader and compression of
// the archive's own type, and the time limit kept while the file is read.
#include "archive/libarchive_members.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "support/posix/system_calls.h"
#include "testing/archives.h"
#include "testing/files.h"
#include "testing/library_images.h"
#include "testing/process.h"

namespace archive {
namespace {

namespace fs = std::filesystem;
using support::posix::ScopedSystemCall;
using support::posix::SystemCalls;
using testing_support::ImageMember;
using testing_support::Member;

// Checks how VisitLibraryMembers reports the members of TAR, gzipped TAR and 7Z archives. The
// fixture makes fresh archives for each test with the installed tools, while some tests write
// images built in memory. VisitAll runs one visit and gathers the members and the closing result,
// which a test then compares as whole values. The tests cover the reported name, size, time and
// kind, the match between archive and requested reader, and the ways a visit ends early. The 7zz
// program is optional, and what depends on it is skipped when it is missing.
struct Seen {
  std::string name;
  std::uint64_t size;
  std::int64_t modified;
  bool not_regular;
  bool operator==(const Seen&) const = default;
};

// Members are added as they are handed over, so a visit that ends early still shows what it had
// reported by then. That is why the failing cases check for an empty list as well as for the
// status.
struct Visit {
  LibraryResult result;
  std::vector<Seen> members;
};

// The default limit of 60 seconds keeps time out of the tests that are not about it. keep_going is
// the fixed answer given whenever the visit asks whether to go on.
Visit VisitAll(const fs::path& path, LibraryReading reading, int seconds = 60,
               bool keep_going = true) {
  Visit visit;
  visit.result = VisitLibraryMembers(
      path.string(), reading, seconds, [&] { return keep_going; },
      [&](const LibraryMember& member) {
        // A member without a modification time is recorded as -1, which keeps it apart from a
        // stated time of 0, as the members of special.tar have.
        visit.members.push_back({std::string(member.name), member.unpacked_size,
                                 member.modified.value_or(-1), member.not_regular});
      });
  return visit;
}

// Seconds since 1970 in UTC. 1994-03-15 is day 8839, and 8839 * 86400 + 43200 = 763732800. The
// dates handed to the archivers in SetUp must come back as noon of that day.
constexpr std::int64_t kNoon19940315 = 763732800;
constexpr std::int64_t kNoon20011231 = 1009800000;

class LibraryMembers : public ::testing::Test {
 protected:
  // The TAR files are asserted, so a test body does not run without them. The 7Z result is only
  // noted, since its archiver may not be installed.
  void SetUp() override {
    const std::vector<Member> members = {{"FILE_ID.DIZ", "twelve bytes", "2001-12-31"},
                                         {"sub/README.TXT", "hello", "1994-03-15"}};
    ASSERT_TRUE(testing_support::MakeTar(dir_.path(), "plain.tar", members, '\0'));
    ASSERT_TRUE(testing_support::MakeTar(dir_.path(), "gzip.tgz", members, 'z'));
    has_7z_ = testing_support::MakeSevenZip(dir_.path(), "game.7z", members);
  }

  testing_support::TempDir dir_;
  bool has_7z_ = false;
};

TEST_F(LibraryMembers, EachMemberAsItsHeaderStatesIt) {
  for (const char* name : {"plain.tar", "gzip.tgz"}) {
    SCOPED_TRACE(name);
    // The filter has to agree with the file: the same TAR reader needs kGzip for the .tgz and
    // kNone for the plain file.
    const LibraryFilter filter =
        fs::path(name).extension() == ".tgz" ? LibraryFilter::kGzip : LibraryFilter::kNone;
    const Visit visit = VisitAll(dir_ / name, {LibraryFormat::kTar, filter});
    EXPECT_EQ(visit.result.status, LibraryStatus::kRead) << visit.result.reason;
    EXPECT_TRUE(visit.result.reason.empty());
    // Sizes are those of the unpacked data, also inside the .tgz: "twelve bytes" is 12 and "hello"
    // is 5. Members come in the order they were stored, not sorted by name or date.
    EXPECT_EQ(visit.members, (std::vector<Seen>{{"FILE_ID.DIZ", 12, kNoon20011231, false},
                                                {"sub/README.TXT", 5, kNoon19940315, false}}));
  }
}

// A reader of another type, or the right one behind another compression, claims nothing.
TEST_F(LibraryMembers, OnlyTheTypesOwnReaderAndCompression) {
  // A reading that names only a format stands for an uncompressed file, so {kTar} reads plain.tar
  // but not gzip.tgz. A missing file has a status of its own, kCannotOpen, apart from the one for
  // a file of another type.
  const struct {
    const char* file;
    LibraryReading reading;
    LibraryStatus status;
  } cases[] = {
      {"plain.tar", {LibraryFormat::kTar}, LibraryStatus::kRead},
      {"plain.tar", {LibraryFormat::kTar, LibraryFilter::kGzip}, LibraryStatus::kNotOfItsType},
      {"plain.tar", {LibraryFormat::kSevenZip}, LibraryStatus::kNotOfItsType},
      {"gzip.tgz", {LibraryFormat::kTar}, LibraryStatus::kNotOfItsType},
      {"gzip.tgz", {LibraryFormat::kTar, LibraryFilter::kBzip2}, LibraryStatus::kNotOfItsType},
      {"gzip.tgz", {LibraryFormat::kTar, LibraryFilter::kXz}, LibraryStatus::kNotOfItsType},
      {"game.7z", {LibraryFormat::kSevenZip}, LibraryStatus::kRead},
      {"game.7z", {LibraryFormat::kTar}, LibraryStatus::kNotOfItsType},
      {"missing.7z", {LibraryFormat::kSevenZip}, LibraryStatus::kCannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(static_cast<int>(c.reading.format)) +
                 "/" + std::to_string(static_cast<int>(c.reading.filter)));
    // Only the rows that need the archive itself are passed over. The row for missing.7z still
    // runs, because it needs no archiver.
    if (std::string(c.file) == "game.7z" && !has_7z_) continue;
    const Visit visit = VisitAll(dir_ / c.file, c.reading);
    EXPECT_EQ(visit.result.status, c.status) << visit.result.reason;
    // Any result other than kRead must carry a reason and must not have reported a member first,
    // so a caller never gets half a listing from the wrong reader.
    if (c.status != LibraryStatus::kRead) {
      EXPECT_TRUE(visit.members.empty());
      EXPECT_FALSE(visit.result.reason.empty());
    }
  }
  // The skip stands after the loop so that the TAR rows are checked in any event. A failure among
  // them still counts, as GoogleTest reports a test that both failed and skipped as failed.
  if (!has_7z_) GTEST_SKIP() << "7zz is not installed: the 7Z cases were left out";
}

// A compressed TAR is unpacked to find its headers: the limit is asked at every read.
TEST_F(LibraryMembers, StopsWhenTheTimeRunsOutOrTheRunIsToEnd) {
  // The two ways to end are tried apart: no time at all with leave to go on, and ample time with
  // keep_going false. Both give kOutOfTime, so the status alone does not tell a caller which of
  // them it was.
  for (const auto& [seconds, keep_going] : {std::pair{0, true}, std::pair{60, false}}) {
    SCOPED_TRACE(std::to_string(seconds) + (keep_going ? "" : " s, asked to end"));
    const Visit visit = VisitAll(dir_ / "gzip.tgz", {LibraryFormat::kTar, LibraryFilter::kGzip},
                                 seconds, keep_going);
    EXPECT_EQ(visit.result.status, LibraryStatus::kOutOfTime);
    EXPECT_TRUE(visit.members.empty());
  }
}

// The images the fuzz seeds are made of, read as the archivers' own are.
TEST_F(LibraryMembers, BuiltImagesAreReadAsBuilt) {
  // The directory is given as "docs" and must come back as "docs/" with size 0 and not_regular
  // set, from the TAR and the 7Z image alike.
  const std::vector<ImageMember> members = {{"FILE_ID.DIZ", "twelve bytes", kNoon20011231},
                                            {"docs", "", kNoon19940315, true},
                                            {"docs/README.TXT", "hello", kNoon19940315}};
  // The same TAR bytes serve plain and gzipped, so a difference between those two rows can only
  // come from the compression layer.
  const std::string tar = testing_support::TarImage(members);
  const struct {
    const char* file;
    std::string bytes;
    LibraryReading reading;
  } cases[] = {
      {"built.tar", tar, {LibraryFormat::kTar}},
      {"built.tgz", testing_support::GzipImage(tar), {LibraryFormat::kTar, LibraryFilter::kGzip}},
      {"built.7z", testing_support::SevenZipImage(members), {LibraryFormat::kSevenZip}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing_support::WriteFile(dir_ / c.file, c.bytes);
    const Visit visit = VisitAll(dir_ / c.file, c.reading);
    EXPECT_EQ(visit.result.status, LibraryStatus::kRead) << visit.result.reason;
    EXPECT_EQ(visit.members, (std::vector<Seen>{{"FILE_ID.DIZ", 12, kNoon20011231, false},
                                                {"docs/", 0, kNoon19940315, true},
                                                {"docs/README.TXT", 5, kNoon19940315, false}}));
  }
}

// The header's file type and link fields: a directory, a link, a FIFO or a device is no regular
// file, also a hard link whose header gives the type of the file it names.
TEST_F(LibraryMembers, DirectoriesLinksFifosAndDevicesAreNoRegularFiles) {
  // The type is the TAR header's own type flag: '1' hard link, '2' symbolic link, '3' character
  // device, '4' block device and '6' FIFO. Only the links pass a target.
  auto special = [](const char* name, char type, std::string link = {}) {
    return ImageMember{.name = name, .special_type = type, .link_name = std::move(link)};
  };
  const std::vector<ImageMember> tar_members = {{.name = "REGULAR", .data = "text"},
                                                {.name = "DIR", .directory = true},
                                                special("HARD", '1', "REGULAR"),
                                                special("SYMBOLIC", '2', "REGULAR"),
                                                special("CHARACTER", '3'),
                                                special("BLOCK", '4'),
                                                special("FIFO", '6')};
  testing_support::WriteFile(dir_ / "special.tar", testing_support::TarImage(tar_members));
  const Visit tar = VisitAll(dir_ / "special.tar", {LibraryFormat::kTar});
  EXPECT_EQ(tar.result.status, LibraryStatus::kRead) << tar.result.reason;
  // Only REGULAR has data, so its size is 4 and the others' is 0. No time is set on these members,
  // and the expected value is 0 rather than the -1 of a missing time.
  EXPECT_EQ(tar.members, (std::vector<Seen>{{"REGULAR", 4, 0, false},
                                            {"DIR/", 0, 0, true},
                                            {"HARD", 0, 0, true},
                                            {"SYMBOLIC", 0, 0, true},
                                            {"CHARACTER", 0, 0, true},
                                            {"BLOCK", 0, 0, true},
                                            {"FIFO", 0, 0, true}}));
  // By now the TAR half has been checked, so the skip leaves out only the 7Z half.
  if (!testing_support::ToolInstalled("7zz")) GTEST_SKIP() << "7zz is not installed";
  // 7-Zip keeps links as links with -snl, and a hard link as a second copy.
  const fs::path staging = dir_ / "staging";
  fs::create_directory(staging);
  testing_support::WriteFile(staging / "REGULAR", "text");
  // The target is relative to the link's own directory, so it leads to staging/REGULAR.
  fs::create_symlink("REGULAR", staging / "SYMBOLIC");
  ASSERT_EQ(mkfifo((staging / "FIFO").c_str(), 0644), 0);
  testing_support::ProcessOptions in_staging;
  // Running inside staging stores the members under their bare names, and "../special.7z" then
  // puts the archive beside staging, where VisitAll looks for it.
  in_staging.directory = staging;
  const auto made = testing_support::RunProgram(
      "/usr/bin/env",
      {"7zz", "a", "-snl", "-bso0", "-bsp0", "../special.7z", "REGULAR", "SYMBOLIC", "FIFO"},
      in_staging);
  ASSERT_EQ(made.exit_status, 0) << made.err;
  Visit seven = VisitAll(dir_ / "special.7z", {LibraryFormat::kSevenZip});
  EXPECT_EQ(seven.result.status, LibraryStatus::kRead) << seven.result.reason;
  // Only name and kind are compared, since the files were made during the run and their times
  // vary. Sorting takes the archiver's own member order out of the comparison.
  std::vector<std::pair<std::string, bool>> kinds;
  for (const Seen& seen : seven.members) kinds.emplace_back(seen.name, seen.not_regular);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, bool>>{
                       {"FIFO", true}, {"REGULAR", false}, {"SYMBOLIC", true}}));
}

// The archive is read through the system layer, where a test can make the read fail: the reason
// is the system's.
TEST_F(LibraryMembers, ReadTheSystemRefusesEndsWithItsReason) {
  // The replacement is set after SetUp has made the archives, so it affects only the visits below.
  // It follows the system call's convention of returning -1 with the cause in errno.
  const ScopedSystemCall fail(&SystemCalls::PRead, [](int, void*, size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  });
  for (const char* name : {"plain.tar", "gzip.tgz"}) {
    SCOPED_TRACE(name);
    const LibraryFilter filter =
        fs::path(name).extension() == ".tgz" ? LibraryFilter::kGzip : LibraryFilter::kNone;
    const Visit visit = VisitAll(dir_ / name, {LibraryFormat::kTar, filter});
    // Both files exist, so kCannotOpen here comes from the failed read and not from a missing
    // file. A read error must not pass for kNotOfItsType, although no byte could be examined.
    EXPECT_EQ(visit.result.status, LibraryStatus::kCannotOpen);
    EXPECT_EQ(visit.result.reason, "Input/output error");
    EXPECT_TRUE(visit.members.empty());
  }
}

}  // namespace
}  // namespace archive
