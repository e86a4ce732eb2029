// Archives made here by real archivers (zip, arj), walked to the members, sizes and dates their
// own listings show.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "testing/archives.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/skip.h"
#include "testing/walk_helpers.h"

namespace archive_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::Member;
using testing_support::RunProgram;
using testing_support::TempDir;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> OutputLines(const std::string& program,
                                     const std::vector<std::string>& arguments) {
  testing_support::ProcessOptions options;
  options.environment = {"TZ=UTC"};
  std::istringstream out(RunProgram(program, arguments, options).out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// Packed sizes as `unzip -ZlT` lists them: "-rw-r--r-- 3.0 unx 500 t- 8 defN 19940315.120000 NAME".
std::vector<std::int32_t> ZipPackedSizes(const fs::path& archive) {
  std::vector<std::int32_t> sizes;
  for (const auto& line : OutputLines("/usr/bin/unzip", {"-ZlT", archive.string()})) {
    std::vector<std::string> words = Words(line);
    if (words.size() == 9 && words[0].size() == 10) sizes.push_back(std::stoi(words[5]));
  }
  return sizes;
}

// Packed sizes as `arj v` lists them: "001) NAME", then "11 UNIX 500 12 0.024 ...".
std::vector<std::int32_t> ArjPackedSizes(const fs::path& archive) {
  std::vector<std::int32_t> sizes;
  bool after_name = false;
  for (const auto& line : OutputLines("/usr/bin/arj", {"v", archive.string()})) {
    if (after_name && Words(line).size() > 3) sizes.push_back(std::stoi(Words(line)[3]));
    after_name = line.size() > 5 && line[3] == ')' && line[4] == ' ';
  }
  return sizes;
}

const std::vector<Member> kMembers = {
    {"FILE_ID.DIZ", "The best upload of the month\r\n", "1995-07-04"},
    {"DOCS/README.TXT", std::string(5000, 'r'), "1994-03-15"},
    {"EMPTY.TXT", "", "2001-12-31"},
};

void ExpectMembers(const Walk& walk, const std::vector<std::string>& dates,
                   const std::vector<std::int32_t>& packed) {
  EXPECT_EQ(walk.open_status, 0);
  EXPECT_EQ(walk.end_status, 9999);
  ASSERT_EQ(walk.members.size(), kMembers.size());
  ASSERT_EQ(packed.size(), kMembers.size()) << "the archiver's listing";
  for (std::size_t k = 0; k < kMembers.size(); ++k) {
    SCOPED_TRACE(kMembers[k].name);
    EXPECT_EQ(walk.members[k].name, kMembers[k].name);
    EXPECT_EQ(walk.members[k].original, static_cast<std::int32_t>(kMembers[k].content.size()));
    EXPECT_EQ(walk.members[k].compressed, packed[k]);
    EXPECT_EQ(walk.members[k].date, dates[k]);
  }
}

TEST(RealArchives, ZipMadeByZip) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  TempDir dir(true);
  ASSERT_TRUE(testing_support::MakeZip(dir.path(), "MADE.ZIP", kMembers));
  ExpectMembers(WalkArchive("MADE.ZIP"), {"07-04-1995", "03-15-1994", "12-31-2001"},
                ZipPackedSizes(dir / "MADE.ZIP"));
}

// ARJ for UNIX stores a Unix time where DOS ARJ stores its date and time; it is shown as the
// local date (noon UTC is the same day in every zone within eleven hours of it).
TEST(RealArchives, ArjMadeByArjForUnix) {
  UPDESC_SKIP_WITHOUT("arj");
  TempDir dir(true);
  ASSERT_TRUE(testing_support::MakeArj(dir.path(), "MADE.ARJ", kMembers));
  ExpectMembers(WalkArchive("MADE.ARJ"), {"07-04-1995", "03-15-1994", "12-31-2001"},
                ArjPackedSizes(dir / "MADE.ARJ"));
}

// With -2d arj writes an MS-DOS archive, dates as DOS stamps.
TEST(RealArchives, ArjMadeByArjAsForDos) {
  UPDESC_SKIP_WITHOUT("arj");
  TempDir dir(true);
  fs::create_directory("in");
  std::vector<std::string> arguments = {
      "TZ=UTC", "arj", "a", "-2d", "-y", "-i", (dir / "DOS.ARJ").string()};
  for (const auto& member : kMembers) {
    fs::create_directories(fs::path("in") / fs::path(member.name).parent_path());
    testing_support::WriteFile(fs::path("in") / member.name, member.content);
    RunProgram("/usr/bin/touch",
               {"-d", member.date + " 12:00:00 UTC", (fs::path("in") / member.name).string()}, {});
    arguments.push_back(member.name);
  }
  testing_support::ProcessOptions options;
  options.directory = dir / "in";
  ASSERT_EQ(RunProgram("/usr/bin/env", arguments, options).exit_status, 0);
  ExpectMembers(WalkArchive("DOS.ARJ"), {"07-04-1995", "03-15-1994", "12-31-2001"},
                ArjPackedSizes(dir / "DOS.ARJ"));
}

}  // namespace
}  // namespace archive_testing
