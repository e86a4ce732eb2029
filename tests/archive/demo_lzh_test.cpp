// tests/data/DEMO.LZH is what the LZH builder makes of it: a level-0 archive of two stored
// members as DOS LHA lays them out, which no LZH creator on Debian writes. UPDESC_WRITE_DEMO_LZH=1
// writes the file instead (see tests/data/README.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/byte_builder.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DosDate;
using testing_support::LzhMember;

const fs::path kDemoLzh = fs::path(UPDESC_SOURCE_DIR) / "tests" / "data" / "DEMO.LZH";

// Both members stamped at midnight, then the end byte.
std::string DemoLzh() {
  const std::string diz = "LZH SAMPLE - stored by a level-0 header\r\n\r\n  second line, indented\r\n";
  const std::string notes = "Notes for the LZH sample.\r\n";
  return LzhMember(0, "FILE_ID.DIZ", diz, DosDate(1995, 7, 4), 0) +
         LzhMember(0, "NOTES.TXT", notes, DosDate(1994, 2, 28), 0) + std::string(1, '\0');
}

TEST(DemoLzh, IsWhatTheLzhBuilderMakes) {
  if (std::getenv("UPDESC_WRITE_DEMO_LZH") != nullptr) {
    testing_support::WriteFile(kDemoLzh, DemoLzh());
    return;
  }
  EXPECT_EQ(testing_support::ReadFile(kDemoLzh), DemoLzh())
      << "tests/data/DEMO.LZH differs from the builder's (see tests/data/README.md)";
}

}  // namespace
