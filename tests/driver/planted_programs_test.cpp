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
using PlantedProgramsTest = testing_support::UpdescRunTest;

TEST_F(PlantedProgramsTest, ProgramsPlantedWherePathIsRelativeAreNeverStarted) {
  UPDESC_SKIP_WITHOUT("unzip");
  WriteFile(work_ / "DEMO.ZIP",
            ZipOf({{.name = "FILE_ID.DIZ", .data = "The real description\r\n", .with_crc = true}}));
  const TempDir scratch;
  const fs::path marker = scratch / "PLANTED-RAN";
  const std::string planted =
      "touch '" + marker.string() + "'\nprintf 'Planted\\r\\n' > FILE_ID.DIZ\n";
  WriteScript(work_.path(), "pkunzip", planted);
  fs::create_directory(work_ / "tools");
  WriteScript(work_ / "tools", "pkunzip", planted);
  for (const std::string path :
       {".:/usr/bin:/bin", "tools:/usr/bin:/bin", "./tools:/usr/bin:/bin", ":/usr/bin:/bin"}) {
    SCOPED_TRACE("PATH=" + path);
    fs::remove(work_ / "DESC.TXT");
    const auto run = Run({"DEMO.ZIP", "DESC.TXT"}, {.path = path});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(marker));
    const std::string description = ReadFile(work_ / "DESC.TXT");
    EXPECT_NE(description.find("  The real description\r\n"), std::string::npos) << description;
  }
}

// A PATH directory anyone may write to, and a program there that anyone may write: each is
// named on standard error, and the archiver comes from the next directory.
TEST_F(PlantedProgramsTest, ProgramsOtherUsersMayChangeAreNeverStarted) {
  UPDESC_SKIP_WITHOUT("unzip");
  WriteFile(work_ / "DEMO.ZIP",
            ZipOf({{.name = "FILE_ID.DIZ", .data = "The real description\r\n", .with_crc = true}}));
  const TempDir scratch;
  const fs::path marker = scratch / "PLANTED-RAN";
  const std::string planted =
      "touch '" + marker.string() + "'\nprintf 'Planted\\r\\n' > FILE_ID.DIZ\n";
  const TempDir open_to_all;
  WriteScript(open_to_all.path(), "pkunzip", planted);
  fs::permissions(open_to_all.path(), fs::perms::all);
  const TempDir own;
  WriteScript(own.path(), "pkunzip", planted);
  fs::permissions(own / "pkunzip", fs::perms::others_write, fs::perm_options::add);
  const auto run = Run({"DEMO.ZIP", "DESC.TXT"},
                       {.path = open_to_all.path().string() + ":" + own.path().string() +
                                ":/usr/bin:/bin"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_NE(ReadFile(work_ / "DESC.TXT").find("  The real description\r\n"), std::string::npos);
  for (const fs::path& skipped : {open_to_all / "pkunzip", own / "pkunzip"}) {
    EXPECT_NE(run.err.find("updesc: skipped " + skipped.string() + " on PATH: "),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
