// Many runs at once in one directory, as a Linux board with several nodes starts them: each
// describes its own upload and leaves nothing behind, and appends to one description file all
// land.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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
using testing_support::kIndent;
using testing_support::kOldEntry;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::ZipOf;
using ConcurrencyTest = testing_support::UpdescRunTest;

// The description file's lines, each with its CR LF; bytes after the last CR LF are a line too.
std::multiset<std::string> CrlfLines(const std::string& text) {
  // A multiset, because runs finish in no fixed order but a line written twice or lost must still
  // make a difference.
  std::multiset<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    // The step goes past the CR LF, so each line keeps its ending and the loop moves on every
    // time: "a\r\nb" gives "a\r\n" and then "b".
    const std::size_t next = end == std::string::npos ? text.size() : end + 2;
    lines.insert(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

// Each run appends one /U line of its own: its upload's size tells it from the others.
TEST_F(ConcurrencyTest, AppendsAtTheSameMomentAllLandWhole) {
  constexpr int kRuns = 16;
  constexpr int kRounds = 5;
  WriteFile(work_ / "DESC.TXT", kOldEntry);
  // The description file is not reset between rounds, so the expected lines pile up: after round 5
  // there are the old entry and 80 appended lines.
  std::multiset<std::string> expected = {kOldEntry};
  std::set<std::string> names = {"DESC.TXT"};
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<testing_support::BackgroundProcess>> runs;
    for (int i = 0; i < kRuns; ++i) {
      // Sizes run from 100 to 115 in round 1 and from 500 to 515 in round 5. They stay distinct
      // only while kRuns is at most 100.
      const int size = 100 * round + i;
      const std::string n = std::to_string(i);
      WriteFile(work_ / ("UP" + n + ".ZIP"),
                ZipOf({{.name = "README.TXT", .data = std::string(size, 'r')}}));
      expected.insert(kIndent + "| Uncompressed Size: " + std::to_string(size) + " bytes\r\n");
      names.insert("UP" + n + ".ZIP");
      runs.push_back(Start({"UP" + n + ".ZIP", "DESC.TXT", "/U"}, "run" + n));
    }
    // Every run is started before the first is waited for, so that they overlap, and all have
    // ended before the file is read.
    for (int i = 0; i < kRuns; ++i) {
      EXPECT_EQ(runs[i]->Wait(60), 0) << runs[i]->Out() << runs[i]->Err();
    }
    // A lost, doubled or torn line, or two lines mixed together, would make the sets differ.
    EXPECT_EQ(CrlfLines(ReadFile(work_ / "DESC.TXT")), expected);
    EXPECT_EQ(WorkFiles(), names);
  }
}

TEST_F(ConcurrencyTest, ManyRunsInOneDirectoryEachDescribeTheirOwnUpload) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  constexpr int kRuns = 32;
  constexpr int kRounds = 3;
  std::set<std::string> expected_names;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < kRuns; ++i) {
      const std::string text = "Upload " + std::to_string(i) + " of round " + std::to_string(round);
      // The run and round numbers are in both members, so text from another upload or an earlier
      // round can be told from the run's own.
      ASSERT_TRUE(testing_support::MakeZip(
          work_.path(), "UP" + std::to_string(i) + ".ZIP",
          {{"FILE_ID.DIZ", text + "\r\n"}, {"README.TXT", "Read me, " + text}}));
    }
    std::vector<std::unique_ptr<testing_support::BackgroundProcess>> runs;
    for (int i = 0; i < kRuns; ++i) {
      const std::string n = std::to_string(i);
      runs.push_back(Start({"UP" + n + ".ZIP", "DESC" + n + ".TXT", "/D"}, "run" + n,
                           {.path = "/usr/bin:/bin"}));
      // The names are the same in each round, so the set stays at 64 after the first.
      expected_names.insert({"UP" + n + ".ZIP", "DESC" + n + ".TXT"});
    }
    for (int i = 0; i < kRuns; ++i) {
      SCOPED_TRACE("run " + std::to_string(i));
      EXPECT_EQ(runs[i]->Wait(60), 0) << runs[i]->Out() << runs[i]->Err();
      const std::string description = ReadFile(work_ / ("DESC" + std::to_string(i) + ".TXT"));
      const std::string own =
          "  Upload " + std::to_string(i) + " of round " + std::to_string(round) + "\r\n";
      EXPECT_NE(description.find(own), std::string::npos) << description;
      // First and last match at one place means a single "Upload " in the file. From round 2 on
      // the description file exists already, so this also shows that the text of the round before
      // is gone. Were there no match at all, the check above would fail.
      EXPECT_EQ(description.find("Upload "), description.rfind("Upload ")) << description;
    }
    EXPECT_EQ(WorkFiles(), expected_names);
    // The runs' temporary directory has to be empty again after each round, not just at the end.
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
  }
}

}  // namespace
