// A description file or a listing that another user planted as a link in a sticky directory
// others may write (as /tmp is), leading to a file of the board's: never followed, with the
// kernel's fs.protected_symlinks off or on. As root, the link made another user's by lchown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/errors.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/run_fixture.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::IsErrorReport;
using testing_support::ReadFile;
using testing_support::WriteFile;
using PlantedLinksTest = testing_support::UpdescRunTest;

constexpr uid_t kAnotherUser = 65534;
const std::string kSecret = "root's own, mode 0600\n";

TEST_F(PlantedLinksTest, LinkAnotherUserPlantedInAStickyDirectoryIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
  WriteFile(work_ / "DEMO.ZIP", testing_support::ZipWithDiz("Fresh description\r\n"));
  StandInWritingDiz("pkunzip", "Fresh description\r\n");
  const testing_support::TempDir board;
  const fs::path secret = board / "secret";
  const fs::path shared = work_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  struct Case {
    std::string label;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a run replacing its description file", {"DEMO.ZIP", "shared/DESC.TXT"}},
      {"a run appending its option lines", {"PLAIN.ZIP", "shared/DESC.TXT", "/D"}},
      {"a listing appending to its LISTFILE", {"--listing", "shared/DESC.TXT", "DEMO.ZIP"}},
  };
  WriteFile(work_ / "PLAIN.ZIP", testing_support::ZipOf({{.name = "README.TXT", .data = "hi"}}));
  for (const std::string value : {"0", "1"}) {
    SCOPED_TRACE("fs.protected_symlinks = " + value);
    const testing_support::ScopedKernelSetting protection(testing_support::kProtectedSymlinks,
                                                          value);
    if (!protection.set()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      WriteFile(secret, kSecret);
      ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
      fs::remove(shared / "DESC.TXT");
      fs::create_symlink(secret, shared / "DESC.TXT");
      ASSERT_EQ(lchown((shared / "DESC.TXT").c_str(), kAnotherUser, kAnotherUser), 0);
      const auto run = Run(c.arguments);
      // A listing that wrote nothing ends with 2.
      EXPECT_EQ(run.exit_status, c.arguments.front() == "--listing" ? 2 : 1) << run.out << run.err;
      EXPECT_EQ(ReadFile(secret), kSecret);
      EXPECT_TRUE(fs::is_symlink(shared / "DESC.TXT"));
      EXPECT_EQ(testing_support::NamesIn(shared), (std::set<std::string>{"DESC.TXT"}));
      // Where the kernel refuses the link first, the description file counts as missing.
      const bool counted_missing = value == "1" && c.arguments.back() == "/D";
      if (counted_missing) {
        EXPECT_EQ(Tail(run).end()[-3], "No Description Found...") << run.out;
      } else {
        EXPECT_TRUE(IsErrorReport(LastLine(run), {support::kPathFileAccessError})) << run.out;
      }
    }
  }
  // The same link, made root's own: followed as any link of the running user is.
  fs::remove(shared / "DESC.TXT");
  fs::create_symlink(secret, shared / "DESC.TXT");
  const auto run = Run({"DEMO.ZIP", "shared/DESC.TXT"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(ReadFile(secret).find("Fresh description"), std::string::npos);
}

}  // namespace
