// A directory member named FILE_ID.DIZ, with members under it, as each extractor on PATH alone
// meets it: the description is the top-level file or there is none, and nothing else is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/run_fixture.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::ToolInstalled;
using testing_support::WriteFile;
using testing_support::ZipOf;
using DirectoryMemberTest = testing_support::UpdescRunTest;
using testing_support::LzhDirectoryMember;
using testing_support::LzhMember;

const unsigned kLzhDate = testing_support::DosDate(1995, 7, 4);

TEST_F(DirectoryMemberTest, DirectoryMemberNamedFileIdDizYieldsNothingButItself) {
  // A regular FILE_ID.DIZ first, then members stored under a directory of the same name.
  std::string mixed;  // made by zip, when it is there
  if (ToolInstalled("zip")) {
    ASSERT_TRUE(testing_support::MakeZip(work_.path(), "MIXED.ZIP", {{"FILE_ID.DIZ", "top\r\n"}}));
    ASSERT_TRUE(testing_support::MakeZip(
        work_.path(), "MIXED.ZIP",
        {{"FILE_ID.DIZ/FILE_ID.DIZ", "nested description\r\n"}, {"FILE_ID.DIZ/BIG", "big"}}));
    mixed = ReadFile(work_ / "MIXED.ZIP");
  }
  const std::string directory_zip = ZipOf(
      {{.name = "FILE_ID.DIZ", .unix_directory = true, .with_crc = true},
       {.name = "FILE_ID.DIZ/FILE_ID.DIZ", .data = "nested description\r\n", .with_crc = true},
       {.name = "FILE_ID.DIZ/BIG", .data = std::string(4096, 'b'), .with_crc = true}});
  const std::string directory_lzh =
      LzhDirectoryMember("FILE_ID.DIZ", kLzhDate) +
      LzhMember(0, "FILE_ID.DIZ\\FILE_ID.DIZ", "nested description\r\n", kLzhDate) +
      LzhMember(0, "FILE_ID.DIZ\\BIG", std::string(4096, 'b'), kLzhDate) + std::string(1, '\0');
  // ARJ keeps no name for a directory entry, so only members under the directory can be there.
  std::string mixed_arj;  // made by arj, when it is there
  if (ToolInstalled("arj")) {
    ASSERT_TRUE(testing_support::MakeArj(work_.path(), "MIXED.ARJ", {{"FILE_ID.DIZ", "top\r\n"}}));
    ASSERT_TRUE(testing_support::MakeArj(
        work_.path(), "MIXED.ARJ",
        {{"FILE_ID.DIZ/FILE_ID.DIZ", "nested description\r\n"}, {"FILE_ID.DIZ/BIG", "big"}}));
    mixed_arj = ReadFile(work_ / "MIXED.ARJ");
  }
  struct Case {
    std::string archive;
    const std::string& bytes;
    std::string maker;  // the archiver that made the bytes, if one did
    std::string extractor;
    std::optional<std::string> first_line;  // the description read, or "Compression Error!"
    // The header marks the member a directory: the survey finds no FILE_ID.DIZ, nothing runs.
    bool seen = false;
  } cases[] = {
      {"MIXED.ZIP", mixed, "zip", "unzip", "top"},
      {"MIXED.ZIP", mixed, "zip", "7zz", "top"},
      {"MIXED.ZIP", mixed, "zip", "bsdtar", "top"},
      // unzip takes a name without "/" for a file, and makes it empty.
      {"DIRENTRY.ZIP", directory_zip, "", "unzip", ""},
      {"DIRENTRY.ZIP", directory_zip, "", "7zz", std::nullopt},
      {"DIRENTRY.ZIP", directory_zip, "", "bsdtar", std::nullopt},
      {"MIXED.ARJ", mixed_arj, "arj", "arj", "top"},
      {"MIXED.ARJ", mixed_arj, "arj", "7zz", "top"},
      {"DIR.LZH", directory_lzh, "", "lhasa", std::nullopt, true},
      {"DIR.LZH", directory_lzh, "", "bsdtar", std::nullopt, true},
      {"DIR.LZH", directory_lzh, "", "7zz", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " with " + c.extractor);
    if (CaseLacks({c.maker, c.extractor})) continue;
    fs::remove_all(work_.path());
    fs::create_directory(work_.path());
    WriteFile(work_ / c.archive, c.bytes);
    // The only program on PATH: the extractor, noting what it left in its directory.
    const fs::path left = bin_ / "left";
    OnlyOnPath(c.extractor, "", "/usr/bin/find . > '" + left.string() + "'\n");
    const auto run = Run({c.archive, "DESC.TXT"}, {.system_programs = false});
    const std::vector<std::string> tail = Lines(run.out);
    if (c.first_line) {
      EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
      const std::vector<std::string> description = Lines(ReadFile(work_ / "DESC.TXT"));
      ASSERT_EQ(description.size(), 1u);
      EXPECT_EQ(description[0].substr(32),
                (c.first_line->empty() ? "" : " " + *c.first_line) + "\r");
    } else {
      EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
      ASSERT_GE(tail.size(), 3u);
      EXPECT_EQ(tail[tail.size() - 3], c.seen ? "No Description Found..." : "Compression Error!");
      EXPECT_FALSE(fs::exists(work_ / "DESC.TXT"));
    }
    EXPECT_EQ(fs::exists(left), !c.seen);
    std::set<std::string> extracted;
    if (!c.seen) {
      for (const std::string& line : Lines(ReadFile(left))) extracted.insert(line);
    }
    extracted.erase(".");
    // The archive as handed over.
    std::erase_if(extracted, [](const std::string& entry) { return entry.starts_with("./archive."); });
    EXPECT_LE(extracted.size(), 1u);
    for (const std::string& entry : extracted) {
      EXPECT_TRUE(entry == "./FILE_ID.DIZ" || entry == "./file_id.diz") << entry;
    }
    std::set<std::string> names = WorkFiles();
    names.erase("DESC.TXT");
    EXPECT_EQ(names, (std::set<std::string>{c.archive}));
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
  }
  if (auto why = AllCasesLeftOut(std::size(cases))) GTEST_SKIP() << *why;
}

}  // namespace
