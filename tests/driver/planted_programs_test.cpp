// Programs planted where PATH is relative (".", "tools", an empty entry) are never started: the
// archiver comes from the absolute directories only.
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
using ConcurrencyTest = testing_support::UpdescRunTest;

TEST_F(ConcurrencyTest, ProgramsPlantedWherePathIsRelativeAreNeverStarted) {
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

}  // namespace
