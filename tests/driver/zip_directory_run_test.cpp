// Whole runs on ZIPs as today's tools write them (into a pipe, behind a stub, ZIP64), whose
// members only the central directory lists; and on files that are no archive of their type.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::kIndent;
using testing_support::kOldEntry;
using testing_support::ReadFile;
using testing_support::WriteFile;
using ZipDirectoryRunTest = testing_support::UpdescRunTest;

const std::string kSquare = "\xE2\x96\xA0";  // FEh as the console shows it
const std::string kDateLine = "| 3 Files - New:12/31/01  Old:03/15/94";
const std::string kSizeLine = "| Uncompressed Size: 31 bytes";

// The members of testing_support::UploadMembers(), for zip to pack.
const std::vector<testing_support::Member> kUploadFiles = {
    {"A.TXT", "Alpha!", "1994-03-15"},
    {"FILE_ID.DIZ", "Piped upload\r\n", "1995-07-04"},
    {"B.TXT", "Bravo text\n", "2001-12-31"},
};

TEST_F(ZipDirectoryRunTest, TodaysZipsAreDescribedFromTheirCentralDirectory) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  std::vector<testing_support::LabelledZip> zips = testing_support::DirectoryOnlyZips();
  ASSERT_TRUE(testing_support::MakeStreamedZip(work_.path(), "PIPED.ZIP", kUploadFiles));
  zips.insert(zips.begin(), {"zip - A.TXT FILE_ID.DIZ B.TXT | cat", ReadFile(work_ / "PIPED.ZIP")});
  for (const auto& zip : zips) {
    SCOPED_TRACE(zip.label);
    WriteFile(work_ / "P.ZIP", zip.bytes);
    fs::remove(work_ / "DESC.TXT");
    auto run = Run({"P.ZIP", "DESC.TXT", "/D", "/U"});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(Tail(run), (std::vector<std::string>{"", kDateLine + " " + kSquare + " DIZ",
                                                   kSizeLine, "", "Exit Code = 0"}));
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
              Crlf({HeaderLineOf("P.ZIP", work_ / "P.ZIP", "Piped upload"),
                    kIndent + kDateLine + " \xFE DIZ", kIndent + kSizeLine}));
    EXPECT_EQ(ReadFile(work_ / "P.ZIP"), zip.bytes);
  }
}

// No header of the type at the start (nor, for a ZIP, an end record): refused, and nothing
// is written, created or changed.
TEST_F(ZipDirectoryRunTest, AFileThatIsNoArchiveOfItsTypeIsRefused) {
  const std::string text = "Read me first.\r\nThen the rest.\r\n";
  for (const auto& [type, article] : {std::pair<std::string, std::string>{"ZIP", "a"},
                                       {"ARJ", "an"}, {"LZH", "an"}}) {
    for (const bool listed : {false, true}) {
      SCOPED_TRACE(type + (listed ? ", description file present" : ", no description file"));
      const std::string name = "NOTE." + type;
      WriteFile(work_ / name, text);
      fs::remove(work_ / "DESC.TXT");
      if (listed) WriteFile(work_ / "DESC.TXT", kOldEntry);
      auto run = Run({name, "DESC.TXT", "/D", "/U"});
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(Tail(run),
                (std::vector<std::string>{"Not " + article + " " + type + " archive!", "",
                                          "Exit Code = 1"}));
      EXPECT_EQ(run.err, "updesc: " + name + " is not " + article + " " + type + " archive\n");
      EXPECT_EQ(fs::exists(work_ / "DESC.TXT"), listed);
      if (listed) {
        EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
      }
      EXPECT_EQ(ReadFile(work_ / name), text);
      fs::remove(work_ / name);
      EXPECT_EQ(WorkFiles(), listed ? std::set<std::string>{"DESC.TXT"} : std::set<std::string>{});
    }
  }
}

// An end record alone is still a ZIP, of no members, described as before.
TEST_F(ZipDirectoryRunTest, AnEmptyZipHasNoMembers) {
  WriteFile(work_ / "EMPTY.ZIP", testing_support::ZipOf({}));
  WriteFile(work_ / "DESC.TXT", kOldEntry);
  auto run = Run({"EMPTY.ZIP", "DESC.TXT", "/D"});
  const std::string date_line = "| 0 Files - New:/  Old:/";
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(Tail(run), (std::vector<std::string>{"", date_line, "| Uncompressed Size: 0 bytes", "",
                                                 "No FILE_ID.DIZ found...", "Exit Code = 0"}));
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry + Crlf({kIndent + date_line}));
}

}  // namespace
