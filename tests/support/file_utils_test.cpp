// File existence and sizes of real files, and the padding and last-occurrence helpers.
#include "support/file_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/os.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/sparse_file.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::ExpectRunTimeError;
using testing_support::TempDir;
using testing_support::WriteFile;

class FileUtilsTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the relative names below land in dir_, which is
  // also the working directory: tests reach the same DEMO.ZIP by its bare name and as dir_ /
  // "DEMO.ZIP".
  FileUtilsTest() : dir_(true) {
    WriteFile("DEMO.ZIP", std::string(1234, 'x'));
    WriteFile("EMPTY.TXT", "");
    WriteFile("notes.txt", "abc");
    fs::create_directory("UPLOADS");
    WriteFile("UPLOADS/NEW.ARJ", "");
  }
  // The file table outlives a test; a file left open must not fail the next one too.
  ~FileUtilsTest() override { CloseAllFiles(); }

  // Destroyed only after the destructor's body has run, so the numbered files are closed before
  // the directory object goes.
  TempDir dir_;
};

TEST_F(FileUtilsTest, FileExistsForFilesDirectoriesAndPatterns) {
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
  // "*.ARJ" belongs here although UPLOADS holds NEW.ARJ: a pattern is matched only in the
  // directory it names, not in those below.
  for (const std::string& name : not_matching) {
    SCOPED_TRACE("'" + name + "'");
    EXPECT_FALSE(FileExists(name));
  }
}

TEST_F(FileUtilsTest, FileSizeOfFilesAndMissingNames) {
  WriteFile("BIG.ZIP", "");
  fs::resize_file("BIG.ZIP", 10000000);
  struct Case {
    std::string name;
    // No value means there is no such file, which keeps a missing name apart from an empty file of
    // size 0.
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
    // Checked after each name, missing ones included, so a number that FileSize took and did not
    // give back is pinned to the name that caused it.
    EXPECT_EQ(FreeFileNumber(), 1) << "file number 1 left open";
  }
}

// Lengths past 2 GiB are neither cut nor wrapped.
TEST_F(FileUtilsTest, SizesOfFilesPastFourGib) {
  // One byte at offset 5368709119 makes the length exactly 5 GiB, 5368709120; cut to 32 bits it
  // would come out as 1073741824.
  if (!testing_support::WriteSparseFile("HUGE.ZIP", {{5368709119, "x"}})) {
    GTEST_SKIP() << "the file system here cannot make sparse files";
  }
  EXPECT_EQ(FileSize("HUGE.ZIP"), 5368709120);
}

TEST_F(FileUtilsTest, FileSizeOfADirectoryLeavesFileOneFree) {
  // Reading a directory is refused by the open, which leaves nothing open.
  ExpectRunTimeError(kPathFileAccessError, [] { FileSize("UPLOADS"); });
  EXPECT_EQ(FreeFileNumber(), 1);
}

TEST(PadRightTest, BlanksOrCutToExactWidth) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  // The result has exactly the width asked for: 16 letters cut to 14 lose "OP", and a tab counts
  // as one character, so "A\t" to 4 gains two blanks.
  const std::vector<Case> cases = {
      {"DEMO.ZIP", 14, "DEMO.ZIP      "},
      {"ABCDEFGHIJKLMNOP", 14, "ABCDEFGHIJKLMN"},
      {"ABCDEFGHIJKLMN", 14, "ABCDEFGHIJKLMN"},
      {"DEMO.ZIP", 0, ""},
      {"", 0, ""},
      {"", 3, "   "},
      {"A\t", 4, "A\t  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "' to " + std::to_string(c.width));
    EXPECT_EQ(PadRight(c.text, c.width), c.expected);
  }
}

TEST(LastInstrTest, LastOccurrenceOverlapsCount) {
  struct Case {
    int start;
    std::string text, pattern;
    int expected;
  };
  // Positions count from 1, and 0 means not found. A start of 0 searches the whole text, as 1
  // does; the last backslash at 6 is still found from 6 but not from 7. "aa" in "aaaa" gives 3,
  // the last of three overlapping matches, and an empty pattern gives the text's length unless the
  // start lies past it.
  const std::vector<Case> cases = {
      {0, "C:\\UP\\DEMO.ZIP", "\\", 6},
      {1, "C:\\UP\\DEMO.ZIP", "\\", 6},
      {6, "C:\\UP\\DEMO.ZIP", "\\", 6},
      {7, "C:\\UP\\DEMO.ZIP", "\\", 0},
      {0, "DEMO.ZIP", "\\", 0},
      {0, "aaaa", "aa", 3},
      {0, "abcabc", "", 6},
      {4, "abc", "", 0},
      {0, "", "", 0},
      {0, "", "a", 0},
      {0, "ab", "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " '" + c.text + "' '" + c.pattern + "'");
    EXPECT_EQ(LastInstr(c.start, c.text, c.pattern), c.expected);
  }
}

TEST(FileUtilsErrorsTest, NegativeWidthOrStart) {
  struct Case {
    const char* label;
    std::function<void()> call;
    Place place;
  };
  const std::vector<Case> cases = {
      {"PadRight -1", [] { PadRight("abc", -1); }, Place::kPadRight},
      {"LastInstr -1", [] { LastInstr(-1, "abc", "a"); }, Place::kLastInstr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The place is compared along with the error code, as both helpers raise the same code.
    ExpectRunTimeError({kInvalidArgument, c.place}, c.call);
  }
}

}  // namespace
}  // namespace support
