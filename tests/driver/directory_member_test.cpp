// A directory member named FILE_ID.DIZ, with members under it, as each extractor on PATH alone
// meets it: the description is the top-level file or there is none, and nothing else is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/byte_builder.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::NamesIn;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;
using testing_support::ZipOf;
using ConcurrencyTest = testing_support::UpdescRunTest;
using Clock = std::chrono::steady_clock;
using testing_support::LzhDirectoryMember;
using testing_support::LzhMember;
using testing_support::ProgramPath;

const unsigned kLzhDate = testing_support::DosDate(1995, 7, 4);

TEST_F(ConcurrencyTest, DirectoryMemberNamedFileIdDizYieldsNothingButItself) {
  UPDESC_SKIP_WITHOUT("zip", "unzip", "7zz", "bsdtar", "arj", "lhasa");
  const TempDir scratch;  // the extractors' folders and what they leave, outside the work directory
  // A regular FILE_ID.DIZ first, then members stored under a directory of the same name.
  ASSERT_TRUE(testing_support::MakeZip(work_.path(), "MIXED.ZIP", {{"FILE_ID.DIZ", "top\r\n"}}));
  ASSERT_TRUE(testing_support::MakeZip(
      work_.path(), "MIXED.ZIP",
      {{"FILE_ID.DIZ/FILE_ID.DIZ", "nested description\r\n"}, {"FILE_ID.DIZ/BIG", "big"}}));
  const std::string mixed = ReadFile(work_ / "MIXED.ZIP");
  const std::string directory_zip = ZipOf(
      {{.name = "FILE_ID.DIZ", .unix_directory = true, .with_crc = true},
       {.name = "FILE_ID.DIZ/FILE_ID.DIZ", .data = "nested description\r\n", .with_crc = true},
       {.name = "FILE_ID.DIZ/BIG", .data = std::string(4096, 'b'), .with_crc = true}});
  const std::string directory_lzh =
      LzhDirectoryMember("FILE_ID.DIZ", kLzhDate) +
      LzhMember(0, "FILE_ID.DIZ\\FILE_ID.DIZ", "nested description\r\n", kLzhDate) +
      LzhMember(0, "FILE_ID.DIZ\\BIG", std::string(4096, 'b'), kLzhDate) + std::string(1, '\0');
  // ARJ keeps no name for a directory entry, so only members under the directory can be there.
  ASSERT_TRUE(testing_support::MakeArj(work_.path(), "MIXED.ARJ", {{"FILE_ID.DIZ", "top\r\n"}}));
  ASSERT_TRUE(testing_support::MakeArj(
      work_.path(), "MIXED.ARJ",
      {{"FILE_ID.DIZ/FILE_ID.DIZ", "nested description\r\n"}, {"FILE_ID.DIZ/BIG", "big"}}));
  const std::string mixed_arj = ReadFile(work_ / "MIXED.ARJ");
  struct Case {
    std::string archive;
    const std::string& bytes;
    std::string extractor;
    std::optional<std::string> first_line;  // the description read, or "Compression Error!"
  } cases[] = {
      {"MIXED.ZIP", mixed, "unzip", "top"},
      {"MIXED.ZIP", mixed, "7zz", "top"},
      {"MIXED.ZIP", mixed, "bsdtar", "top"},
      // unzip takes a name without "/" for a file, and makes it empty.
      {"DIRENTRY.ZIP", directory_zip, "unzip", ""},
      {"DIRENTRY.ZIP", directory_zip, "7zz", std::nullopt},
      {"DIRENTRY.ZIP", directory_zip, "bsdtar", std::nullopt},
      {"MIXED.ARJ", mixed_arj, "arj", "top"},
      {"MIXED.ARJ", mixed_arj, "7zz", "top"},
      {"DIR.LZH", directory_lzh, "lhasa", std::nullopt},
      {"DIR.LZH", directory_lzh, "bsdtar", std::nullopt},
      {"DIR.LZH", directory_lzh, "7zz", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " with " + c.extractor);
    fs::remove_all(work_.path());
    fs::create_directory(work_.path());
    WriteFile(work_ / c.archive, c.bytes);
    // The only program on PATH: the extractor, noting what it left in its directory.
    const fs::path only = scratch / ("bin-" + c.archive + "-" + c.extractor);
    const fs::path left = scratch / ("left-" + c.archive + "-" + c.extractor);
    fs::create_directory(only);
    WriteScript(only, c.extractor,
                "'" + ProgramPath(c.extractor) + "' \"$@\" > /dev/null 2>&1\n" +
                    "/usr/bin/find . > '" + left.string() + "'\n");
    auto run = Start({c.archive, "DESC.TXT"}, c.extractor, {.path = only.string()});
    const int status = run->Wait(60);
    const std::vector<std::string> tail = Lines(run->Out());
    if (c.first_line) {
      EXPECT_EQ(status, 0) << run->Out() << run->Err();
      const std::vector<std::string> description = Lines(ReadFile(work_ / "DESC.TXT"));
      ASSERT_EQ(description.size(), 1u);
      EXPECT_EQ(description[0].substr(32),
                (c.first_line->empty() ? "" : " " + *c.first_line) + "\r");
    } else {
      EXPECT_EQ(status, 1) << run->Out() << run->Err();
      ASSERT_GE(tail.size(), 3u);
      EXPECT_EQ(tail[tail.size() - 3], "Compression Error!");
      EXPECT_FALSE(fs::exists(work_ / "DESC.TXT"));
    }
    std::set<std::string> extracted;
    for (const std::string& line : Lines(ReadFile(left))) extracted.insert(line);
    extracted.erase(".");
    EXPECT_LE(extracted.size(), 1u) << ReadFile(left);
    for (const std::string& entry : extracted) {
      EXPECT_TRUE(entry == "./FILE_ID.DIZ" || entry == "./file_id.diz") << entry;
    }
    std::set<std::string> names = WorkFiles();
    names.erase("DESC.TXT");
    EXPECT_EQ(names, (std::set<std::string>{c.archive}));
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
  }
}

}  // namespace
