// Whether a name finds a file, and sizes by name, over real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/files.h"
#include "support/names.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/sparse_file.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::ExpectRunTimeError;
using testing_support::TempDir;
using testing_support::WriteFile;

class FileQueriesTest : public ::testing::Test {
 protected:
  FileQueriesTest() : dir_(true) {
    WriteFile("DEMO.ZIP", std::string(1234, 'x'));
    WriteFile("EMPTY.TXT", "");
    WriteFile("notes.txt", "abc");
    fs::create_directory("UPLOADS");
    WriteFile("UPLOADS/NEW.ARJ", "");
  }
  // The file table outlives a test; a file left open must not fail the next one too.
  ~FileQueriesTest() override { CloseAllFiles(); }

  TempDir dir_;
};

TEST_F(FileQueriesTest, FileExistsForFilesDirectoriesAndPatterns) {
  // "*.TXT" and "NOTES.TXT" find notes.txt: names are matched without regard to case.
  const std::vector<std::string> matching = {
      "DEMO.ZIP", "EMPTY.TXT", "UPLOADS",   "*.ZIP",          "*.*",
      "DEMO.?IP", "*.TXT",     "NOTES.TXT", "UPLOADS\\*.ARJ", (dir_ / "DEMO.ZIP").string(),
  };
  for (const std::string& name : matching) {
    SCOPED_TRACE("'" + name + "'");
    EXPECT_TRUE(FileExists(name));
  }
  // A missing directory or a file used as one makes the search itself fail.
  const std::vector<std::string> not_matching = {
      "", "*.ARJ", "MISSING.ZIP", "NODIR/DEMO.ZIP", "NODIR\\*.*", "DEMO.ZIP/X",
  };
  for (const std::string& name : not_matching) {
    SCOPED_TRACE("'" + name + "'");
    EXPECT_FALSE(FileExists(name));
  }
}

TEST_F(FileQueriesTest, FileSizeOfFilesAndMissingNames) {
  WriteFile("BIG.ZIP", "");
  fs::resize_file("BIG.ZIP", 10000000);
  struct Case {
    std::string name;
    std::optional<std::int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"DEMO.ZIP", 1234},
      {"EMPTY.TXT", 0},
      {"notes.txt", 3},
      {"BIG.ZIP", 10000000},
      {"MISSING.ZIP", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.name + "'");
    EXPECT_EQ(FileSize(c.name), c.expected);
    EXPECT_EQ(FreeFileNumber(), 1) << "file number 1 left open";
  }
}

// Lengths past 2 GiB are neither cut nor wrapped.
TEST_F(FileQueriesTest, SizesOfFilesPastFourGib) {
  if (!testing_support::WriteSparseFile("HUGE.ZIP", {{5368709119, "x"}})) {
    GTEST_SKIP() << "the file system here cannot make sparse files";
  }
  EXPECT_EQ(FileSize("HUGE.ZIP"), 5368709120);
}

TEST_F(FileQueriesTest, FileSizeOfADirectoryLeavesFileOneFree) {
  // Reading a directory is refused by the open, which leaves nothing open.
  ExpectRunTimeError(kPathFileAccessError, [] { FileSize("UPLOADS"); });
  EXPECT_EQ(FreeFileNumber(), 1);
}

}  // namespace
}  // namespace support
