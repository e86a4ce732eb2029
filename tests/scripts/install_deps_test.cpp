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

  std::string AptGetCalls() const {
    return fs::exists(work_ / "apt-get.log") ? ReadFile(work_ / "apt-get.log") : "";
  }
};

TEST_F(InstallDepsTest, OnlyWhatTheBuildNeedsStopsAUserWhoCannotInstall) {
  struct Case {
    std::string label, mode, missing;
    int status;
    std::vector<std::string> named;  // in the one line of standard error
    std::string refused;             // named as needed, on a line of its own; empty: none
  };
  const std::vector<Case> cases = {
      {"archivers for the tests", "test", "zip arj 7zip", 0, {"arj zip 7zip"}, ""},
      {"archivers for the example", "run", "lhasa unzip", 0, {"unzip lhasa"}, ""},
      {"GoogleTest", "test", "zip libgtest-dev", 1, {}, "libgtest-dev"},
      {"compiler", "run", "g++ arj", 1, {}, "g++"},
      {"the package's tools", "package", "file", 1, {}, "file"},
      {"the benchmark's tools", "bench", "zip hyperfine", 1, {}, "hyperfine zip"},
      {"the benchmark of the peers alone", "bench-peers", "cmake valgrind", 1, {}, "valgrind"},
      {"nothing", "test", "", 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProcessResult result = InstallDeps(c.mode, c.missing, "1000");
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = Lines(result.err);
    if (c.refused.empty()) {
      EXPECT_EQ(lines.size(), c.named.size()) << result.err;
    } else {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], "updesc needs these Debian packages: " + c.refused);
    }
    for (const std::string& named : c.named) {
      EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(AptGetCalls(), "");
}

TEST_F(InstallDepsTest, RootInstallsEverythingMissing) {
  const ProcessResult result = InstallDeps("test", "zip libgtest-dev", "0");

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(AptGetCalls(), "update -qq\ninstall -y -qq libgtest-dev zip\n");
}

}  // namespace
