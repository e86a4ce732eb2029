// Programs planted where PATH is relative (".", "tools", an empty entry), or where other users
// may change them, are never started: the archiver comes from the absolute directories that
// only their owner may write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;
using testing_support::ZipOf;
// An upload with its real description, and a planted pkunzip that would leave a marker and
// another text.
class PlantedProgramsTest : public testing_support::UpdescRunTest {
 protected:
  void SetUp() override {
    WriteFile(work_ / "DEMO.ZIP", ZipOf({{.name = "FILE_ID.DIZ",
                                          .data = "The real description\r\n",
                                          .with_crc = true}}));
  }

  void Plant(const fs::path& directory) const {
    WriteScript(directory, "pkunzip",
                "touch '" + marker_.string() + "'\nprintf 'Planted\\r\\n' > FILE_ID.DIZ\n");
  }

  // The run took its text from the upload, through no planted program.
  void ExpectTheRealDescription(const testing_support::ProcessResult& run) const {
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(marker_));
    const std::string description = ReadFile(work_ / "DESC.TXT");
    EXPECT_NE(description.find("  The real description\r\n"), std::string::npos) << description;
  }

 private:
  const TempDir scratch_;
  const fs::path marker_ = scratch_ / "PLANTED-RAN";
};

TEST_F(PlantedProgramsTest, ProgramsPlantedWherePathIsRelativeAreNeverStarted) {
  UPDESC_SKIP_WITHOUT("unzip");
  Plant(work_.path());
  fs::create_directory(work_ / "tools");
  Plant(work_ / "tools");
  for (const std::string path :
       {".:/usr/bin:/bin", "tools:/usr/bin:/bin", "./tools:/usr/bin:/bin", ":/usr/bin:/bin"}) {
    SCOPED_TRACE("PATH=" + path);
    fs::remove(work_ / "DESC.TXT");
    ExpectTheRealDescription(Run({"DEMO.ZIP", "DESC.TXT"}, {.path = path}));
  }
}

// A PATH directory anyone may write to, and a program there that anyone may write: each is
// named on standard error, and the archiver comes from the next directory.
TEST_F(PlantedProgramsTest, ProgramsOtherUsersMayChangeAreNeverStarted) {
  UPDESC_SKIP_WITHOUT("unzip");
  const TempDir open_to_all;
  Plant(open_to_all.path());
  fs::permissions(open_to_all.path(), fs::perms::all);
  const TempDir own;
  Plant(own.path());
  fs::permissions(own / "pkunzip", fs::perms::others_write, fs::perm_options::add);
  const auto run = Run({"DEMO.ZIP", "DESC.TXT"},
                       {.path = open_to_all.path().string() + ":" + own.path().string() +
                                ":/usr/bin:/bin"});
  ExpectTheRealDescription(run);
  for (const fs::path& skipped : {open_to_all / "pkunzip", own / "pkunzip"}) {
    EXPECT_NE(run.err.find("updesc: skipped " + skipped.string() + " on PATH: "),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
