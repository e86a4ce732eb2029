// Many runs at once in one directory, as a Linux board with several nodes starts them: each
// describes its own upload and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/files.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using ConcurrencyTest = testing_support::UpdescRunTest;

TEST_F(ConcurrencyTest, ManyRunsInOneDirectoryEachDescribeTheirOwnUpload) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  constexpr int kRuns = 32;
  constexpr int kRounds = 3;
  std::set<std::string> expected_names;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < kRuns; ++i) {
      const std::string text = "Upload " + std::to_string(i) + " of round " + std::to_string(round);
      ASSERT_TRUE(testing_support::MakeZip(
          work_.path(), "UP" + std::to_string(i) + ".ZIP",
          {{"FILE_ID.DIZ", text + "\r\n"}, {"README.TXT", "Read me, " + text}}));
    }
    std::vector<std::unique_ptr<testing_support::BackgroundProcess>> runs;
    for (int i = 0; i < kRuns; ++i) {
      const std::string n = std::to_string(i);
      runs.push_back(Start({"UP" + n + ".ZIP", "DESC" + n + ".TXT", "/D"}, "run" + n,
                           {.path = "/usr/bin:/bin"}));
      expected_names.insert({"UP" + n + ".ZIP", "DESC" + n + ".TXT"});
    }
    for (int i = 0; i < kRuns; ++i) {
      SCOPED_TRACE("run " + std::to_string(i));
      EXPECT_EQ(runs[i]->Wait(60), 0) << runs[i]->Out() << runs[i]->Err();
      const std::string description = ReadFile(work_ / ("DESC" + std::to_string(i) + ".TXT"));
      const std::string own =
          "  Upload " + std::to_string(i) + " of round " + std::to_string(round) + "\r\n";
      EXPECT_NE(description.find(own), std::string::npos) << description;
      EXPECT_EQ(description.find("Upload "), description.rfind("Upload ")) << description;
    }
    EXPECT_EQ(WorkFiles(), expected_names);
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
  }
}

}  // namespace
