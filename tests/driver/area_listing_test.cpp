// The listing mode run as a sysop runs it over a file area: one entry per file, in the order
// given, each what a single run writes, appended whole to one listing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::kIndent;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Takes the expected text from the program itself where it can: a single run gives each file's
// entry, and the listing must match those entries byte for byte.
class AreaListingTest : public testing_support::UpdescRunTest {
 protected:
  // copy_file throws when the target exists, so a test can use each name only once.
  void CopyDemo(const std::string& name) {
    fs::copy_file(fs::path(UPDESC_SOURCE_DIR) / "examples/DEMO.ZIP", work_ / name);
  }

  // What `updesc FILE ENTRY.TXT options` writes for `file`: into an absent file when it has a
  // FILE_ID.DIZ, else its option lines, under the header line a listing gives it.
  std::string SingleRunEntry(const std::string& file, const std::vector<std::string>& options) {
    const fs::path entry = entries_ / "ENTRY.TXT";
    // The first run below must meet an absent file. One left by an earlier call would change what
    // that run does and could end up in the text returned.
    fs::remove(entry);
    std::vector<std::string> arguments = {file, entry.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // Status 0 with the file absent means the run wrote a whole entry, header line included, so it
    // is returned as it stands.
    if (Run(arguments).exit_status == 0) return ReadFile(entry);
    // The run into an absent file failed, so the upload has no description. With an empty file in
    // place the second run writes the option lines alone, and the header line is put in front
    // here.
    WriteFile(entry, "");
    EXPECT_EQ(Run(arguments).exit_status, 0) << file;
    return BareHeader(file) + ReadFile(entry);
  }

  // The header line of a file without a description.
  std::string BareHeader(const std::string& file) {
    // Only the first 32 characters are kept, whatever HeaderLineOf puts after them for an empty
    // description. The name is upper-cased for show, but the path keeps the given spelling, since
    // nodiz.zip would not be found as NODIZ.ZIP.
    return Crlf({HeaderLineOf(Upper(file), work_ / file, "").substr(0, 32)});
  }

  // Apart from the work directory, so that ENTRY.TXT never lies among the files being listed.
  testing_support::TempDir entries_;

  static std::string Upper(std::string text) {
    // The cast keeps bytes from 80h up from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

// The three files take the three ways an entry can come out: with a description, with option lines
// only, and as a bare header line.
TEST_F(AreaListingTest, ListsEveryFileInOrderAsSingleRunsWouldWriteThem) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  CopyDemo("DEMO.ZIP");
  ASSERT_TRUE(testing_support::MakeZip(work_.path(), "nodiz.zip", {{"README.TXT", "read me"}}));
  WriteFile(work_ / "NOTE.TXT", "not an archive\n");
  // The listing starts with an entry already in it, so the comparison also shows that old text
  // stays in front, unchanged.
  WriteFile(work_ / "FILES.BBS", testing_support::kOldEntry);
  const std::vector<std::string> files = {"DEMO.ZIP", "nodiz.zip", "NOTE.TXT"};
  // A file that is no archive has its header line alone.
  const std::string expected = testing_support::kOldEntry + SingleRunEntry("DEMO.ZIP", {"/D", "/U"}) +
                               SingleRunEntry("nodiz.zip", {"/D", "/U"}) + BareHeader("NOTE.TXT");

  std::vector<std::string> arguments = {"--listing", "FILES.BBS", "/D", "/U"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const auto result = Run(arguments);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(work_ / "FILES.BBS"), expected);
}

TEST_F(AreaListingTest, GivesTheSameListingForEveryNumberOfJobs) {
  UPDESC_SKIP_WITHOUT("unzip");
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    // UP0, UP3, UP6 and UP9 become text files and the other eight are copies of the sample
    // archive, so quick and slow files alternate in the order given.
    files.push_back("UP" + std::to_string(i) + (i % 3 == 0 ? ".TXT" : ".ZIP"));
    if (i % 3 == 0) {
      // The sizes are 0, 300, 600 and 900 bytes, so one listed file is empty.
      WriteFile(work_ / files.back(), std::string(static_cast<std::size_t>(i) * 100, 'x'));
    } else {
      CopyDemo(files.back());
    }
  }
  std::string first;
  for (const char* jobs : {"1", "8", "3"}) {
    SCOPED_TRACE(jobs);
    // LIST1, LIST8 and LIST3 are separate files, because a listing is appended to and a shared one
    // would grow with each pass.
    const std::string list = std::string("LIST") + jobs;
    std::vector<std::string> arguments = {"--listing", list, "--jobs", jobs, "/D"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    ASSERT_EQ(Run(arguments).exit_status, 0);
    const std::string listing = ReadFile(work_ / list);
    // The listing made with one job becomes the reference. An empty one would make the comparison
    // worthless, which the line count after the loop rules out.
    if (first.empty()) first = listing;
    EXPECT_EQ(listing, first);
  }
  // Eight archives give five lines each and four text files one header line each: 44 lines.
  EXPECT_EQ(testing_support::Lines(first).size(), 8u * 5 + 4);
}

// Each listing's entries stay together: a run appends them in one change, under the lock.
TEST_F(AreaListingTest, ListingsAtOnceIntoOneFileKeepEveryRunsEntriesTogether) {
  UPDESC_SKIP_WITHOUT("unzip");
  constexpr int kRuns = 4;
  constexpr int kFilesEach = 5;
  std::vector<std::unique_ptr<testing_support::BackgroundProcess>> runs;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<std::string> arguments = {"--listing", "FILES.BBS", "--jobs", "2"};
    for (int file = 0; file < kFilesEach; ++file) {
      // Names such as R2F3.ZIP have a four-character stem only while both counts stay at ten or
      // below; the checks cut the names at that length.
      arguments.push_back("R" + std::to_string(run) + "F" + std::to_string(file) + ".ZIP");
      CopyDemo(arguments.back());
    }
    // All the runs are started before the first is waited for, so that they can overlap on the
    // same listing.
    runs.push_back(Start(arguments, "run" + std::to_string(run)));
  }
  for (auto& run : runs) EXPECT_EQ(run->Wait(60), 0) << run->Err();
  std::string order;
  for (const std::string& line : testing_support::Lines(ReadFile(work_ / "FILES.BBS"))) {
    // Header lines start with the file name. The first four characters, such as R2F3, tell the run
    // and the file.
    if (line.starts_with("R")) order += line.substr(0, 4);
  }
  // Four characters for each of 20 files make 80. This must stop the test on failure, as substr
  // below throws when it starts past the end.
  ASSERT_EQ(order.size(), 4u * kRuns * kFilesEach) << order;
  // Each step covers one run's block of 20 characters. The runs may come in any order, since the
  // block's first two characters say whose it is, but within it the files must go from F0 to F4.
  for (std::size_t at = 0; at < order.size(); at += 4 * kFilesEach) {
    const std::string run = order.substr(at, 2);
    for (int file = 0; file < kFilesEach; ++file) {
      EXPECT_EQ(order.substr(at + 4 * static_cast<std::size_t>(file), 4),
                run + "F" + std::to_string(file)) << order;
    }
  }
}

TEST_F(AreaListingTest, FileDatesComeFromEachFilesLastChange) {
  UPDESC_SKIP_WITHOUT("unzip");
  CopyDemo("OLD.ZIP");
  struct tm noon {};
  // tm_year counts from 1900 and tm_mon from 0, so this is 15 March 1994. Noon keeps the day right
  // even if daylight saving moves the time by an hour.
  noon.tm_year = 94;
  noon.tm_mon = 2;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  const struct utimbuf times = {mktime(&noon), mktime(&noon)};
  ASSERT_EQ(utime((work_ / "OLD.ZIP").c_str(), &times), 0);
  ASSERT_EQ(Run({"--listing", "FILES.BBS", "--date=file", "OLD.ZIP"}).exit_status, 0);
  EXPECT_TRUE(ReadFile(work_ / "FILES.BBS")
                  .starts_with(Crlf({HeaderLineOf("OLD.ZIP", work_ / "OLD.ZIP",
                                                  "DEMO 1.0 - A tiny sample upload for updesc",
                                                  "03-15-94")})));
}

// The listing itself, listed with the area it lies in, is left out, as a missing file is.
TEST_F(AreaListingTest, NamesAMissingFileAndListsTheOthers) {
  UPDESC_SKIP_WITHOUT("unzip");
  CopyDemo("DEMO.ZIP");
  // The day is read before and after the run, so an entry written around midnight still matches
  // one of the two.
  const std::string before = testing_support::TodayShort();
  WriteFile(work_ / "FILES.BBS", "");
  const auto result =
      Run({"--listing", "FILES.BBS", "/D", "/U", "GONE.ZIP", "DEMO.ZIP", "files.bbs"});
  // A file that is left out makes the status 1, yet DEMO.ZIP after it is still listed. The
  // messages come in the order of the arguments, and files.bbs counts as the listing although its
  // case differs.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "updesc: GONE.ZIP: not found\nupdesc: files.bbs: is the listing itself\n");
  EXPECT_TRUE(testing_support::IsDemoEntry(ReadFile(work_ / "FILES.BBS"), work_ / "DEMO.ZIP", before,
                                           testing_support::TodayShort()));
  EXPECT_FALSE(fs::exists(work_ / "GONE.ZIP"));
}

// An upload named as the listing is never appended to, and a file without a size gets no header.
TEST_F(AreaListingTest, NeverAppendsToAnArchiveNorListsADevice) {
  UPDESC_SKIP_WITHOUT("unzip");
  CopyDemo("G.ZIP");
  CopyDemo("H.ZIP");
  const std::string upload = ReadFile(work_ / "G.ZIP");
  // G.ZIP is both the listing and one of the files, but the single message shows that the run is
  // refused as a whole, before H.ZIP is looked at.
  const auto refused = Run({"--listing", "G.ZIP", "H.ZIP", "G.ZIP"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err, "updesc: G.ZIP is an archive, not a listing: nothing written\n");
  EXPECT_EQ(ReadFile(work_ / "G.ZIP"), upload);
  // /dev/zero has no end, so a program that read it as an upload would never finish.
  fs::create_symlink("/dev/zero", work_ / "Z.ZIP");
  const auto device = Run({"--listing", "FILES.BBS", "Z.ZIP", "H.ZIP"});
  EXPECT_EQ(device.exit_status, 1);
  EXPECT_EQ(device.err, "updesc: Z.ZIP: is not a regular file\n");
  // Four lines are the entry of H.ZIP alone; with /D it would have five.
  EXPECT_EQ(testing_support::Lines(ReadFile(work_ / "FILES.BBS")).size(), 4u);
}

TEST_F(AreaListingTest, ShowsProgressOnATerminalOnly) {
  UPDESC_SKIP_WITHOUT("unzip", "script");
  CopyDemo("A.ZIP");
  CopyDemo("B.ZIP");
  const std::string command = std::string(UPDESC_BINARY) + " --listing FILES.BBS A.ZIP B.ZIP";
  // script gives the command a terminal: -e passes on its exit status, -q leaves out script's own
  // messages, and the record goes to /dev/null. Both output streams of the program arrive in
  // `out`.
  const auto on_terminal = RunIn("/usr/bin/env", {"script", "-qec", command, "/dev/null"});
  EXPECT_EQ(on_terminal.exit_status, 0) << on_terminal.out;
  EXPECT_NE(on_terminal.out.find("\rupdesc: 1 of 2 files, about "), std::string::npos)
      << on_terminal.out;
  EXPECT_NE(on_terminal.out.find("updesc: 2 of 2 files listed in FILES.BBS"), std::string::npos)
      << on_terminal.out;
  const auto quiet = Run({"--listing", "OTHER.BBS", "A.ZIP", "B.ZIP"});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(AreaListingTest, RefusesArgumentsItCannotTakeWithoutTouchingTheListing) {
  // The content need not be an archive, because each case is refused on its arguments alone.
  WriteFile(work_ / "A.ZIP", "x");
  const std::vector<std::vector<std::string>> cases = {
      {"--listing"},
      {"--listing", "FILES.BBS"},
      {"--listing", "FILES.BBS", "/D"},
      {"--listing", "FILES.BBS", "--jobs", "0", "A.ZIP"},
      {"--listing", "FILES.BBS", "--jobs=x", "A.ZIP"},
      {"--listing", "FILES.BBS", "--date=yesterday", "A.ZIP"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const auto result = Run(arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("usage: updesc --listing LISTFILE"), std::string::npos);
    // The listing was never made beforehand, so its absence shows that a refused run does not even
    // create it.
    EXPECT_FALSE(fs::exists(work_ / "FILES.BBS"));
  }
}

}  // namespace
