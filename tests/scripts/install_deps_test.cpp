// scripts/install-deps.sh with stand-ins for dpkg-query, id and apt-get: a user who cannot
// install is stopped only by what the build needs; a missing archiver is named and skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::ProcessResult;
using testing_support::ReadFile;

class InstallDepsTest : public testing_support::UpdescRunTest {
 protected:
  void SetUp() override {
    // The package is the last argument; the ones in MISSING are not installed.
    StandIn("dpkg-query",
            "for last; do :; done\n"
            "for p in $MISSING; do [ \"$p\" = \"$last\" ] && exit 1; done\n"
            "printf 'install ok installed'\n");
    StandIn("id", "[ \"$1\" = -u ] && echo \"$AS_UID\"\n");
    StandIn("apt-get", "echo \"$*\" >> '" + (work_ / "apt-get.log").string() + "'\n");
  }

  ProcessResult InstallDeps(const std::string& mode, const std::string& missing,
                            const std::string& uid) {
    const fs::path script = fs::path(UPDESC_SOURCE_DIR) / "scripts" / "install-deps.sh";
    return RunIn("/bin/bash", {script.string(), mode},
                 {.environment = {"MISSING=" + missing, "AS_UID=" + uid}});
  }

  // The log exists once apt-get has been called, so an empty string means no call was made.
  std::string AptGetCalls() const {
    return fs::exists(work_ / "apt-get.log") ? ReadFile(work_ / "apt-get.log") : "";
  }
};

TEST_F(InstallDepsTest, OnlyWhatTheBuildNeedsStopsAUserWhoCannotInstall) {
  struct Case {
    std::string label, mode, missing;
    int status;
    std::vector<std::string> lines;  // of standard error; a refusal: its first line alone
  };
  // How the notice begins in "test" mode; in "run" mode the expected line begins "not installed: "
  // instead.
  const std::string tests_skip = "not installed, the tests that use them skip: ";
  // The packages are expected in the script's order, not that of `missing`: "zip arj 7zip" is
  // reported as "arj zip 7zip". The mode decides what is required: a missing zip is only a notice
  // under "test", but stops "bench". Some absent packages go unnamed because the mode has no use
  // for them, as cmake under "bench-peers".
  const std::vector<Case> cases = {
      {"archivers for the tests, others left for each type",
       "test",
       "zip arj 7zip",
       0,
       {tests_skip + "arj zip 7zip (sudo apt-get install -y arj zip 7zip)"}},
      {"archivers for the example, others left", "run", "lhasa unzip", 0,
       {"not installed: unzip lhasa (sudo apt-get install -y unzip lhasa)"}},
      {"the only archivers of three types",
       "run",
       "arj lhasa unzip 7zip p7zip-full libarchive-tools",
       0,
       {"not installed: unzip arj lhasa (sudo apt-get install -y unzip arj lhasa)",
        "without unzip, no FILE_ID.DIZ is read from ZIP uploads",
        "without arj, no FILE_ID.DIZ is read from ARJ uploads",
        "without lhasa, no FILE_ID.DIZ is read from LZH uploads"}},
      {"the only archivers of five types",
       "test",
       "unar nomarch arc libarchive-tools",
       0,
       {tests_skip + "libarchive-tools nomarch arc unar (sudo apt-get install -y libarchive-tools "
                     "nomarch arc unar)",
        "without libarchive-tools, no FILE_ID.DIZ is read from RAR 2.9 to 4, RAR 5 or compressed "
        "TAR uploads",
        "without nomarch, no FILE_ID.DIZ is read from ARC or PAK uploads",
        "without arc, no FILE_ID.DIZ is read from ARC or PAK uploads",
        "without unar, no FILE_ID.DIZ is read from ARC, PAK, ZOO, RAR or compressed TAR uploads"}},
      {"the archiver of the RARs bsdtar cannot unpack",
       "test",
       "unar",
       0,
       {tests_skip + "unar (sudo apt-get install -y unar)",
        "without unar, no FILE_ID.DIZ is read from ZOO, RAR 1.5/2.0 or solid RAR 1.5 to 4 uploads"}},
      {"the archiver of the kinds unar cannot unpack",
       "test",
       "libarchive-tools",
       0,
       {tests_skip + "libarchive-tools (sudo apt-get install -y libarchive-tools)",
        "without libarchive-tools, no FILE_ID.DIZ is read from solid RAR 5 or TAZ uploads"}},
      {"GoogleTest", "test", "zip libgtest-dev", 1,
       {"updesc needs these Debian packages: libgtest-dev"}},
      {"compiler", "run", "g++ arj", 1, {"updesc needs these Debian packages: g++"}},
      {"the package's tools", "package", "file", 1, {"updesc needs these Debian packages: file"}},
      {"the benchmark's tools", "bench", "zip hyperfine", 1,
       {"updesc needs these Debian packages: hyperfine zip"}},
      {"the benchmark of the peers alone", "bench-peers", "cmake valgrind", 1,
       {"updesc needs these Debian packages: valgrind"}},
      {"nothing", "test", "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProcessResult result = InstallDeps(c.mode, c.missing, "1000");
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_EQ(result.out, "");
    std::vector<std::string> lines = Lines(result.err);
    // Resizing an empty list would add an empty string and hide that nothing was said, hence the
    // check. With status 0 all lines are compared, so an extra warning fails the case.
    if (c.status != 0 && !lines.empty()) lines.resize(1);
    EXPECT_EQ(lines, c.lines) << result.err;
  }
  // The cases share one log, so a single look after the loop covers them all.
  EXPECT_EQ(AptGetCalls(), "");
}

// With uid 0 both kinds of package go into one install call: libgtest-dev, which the build needs,
// and zip, which would only be a notice for another user. The package lists are updated first.
TEST_F(InstallDepsTest, RootInstallsEverythingMissing) {
  const ProcessResult result = InstallDeps("test", "zip libgtest-dev", "0");

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(AptGetCalls(), "update -qq\ninstall -y -qq libgtest-dev zip\n");
}

}  // namespace
