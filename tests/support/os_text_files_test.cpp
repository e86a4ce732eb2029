// Numbered text files on real files: lines ending at CR or also at LF, data ending at 1Ah,
// lines across the read-ahead buffer, appending at a 1Ah mark, and appends that fail.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/children.h"
#include "support/end_of_run.h"
#include "support/errors.h"
#include "support/files.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"
#include "testing/skip.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::ErrorOf;
using testing_support::ExpectRunTimeError;
using testing_support::ReadFile;
using testing_support::WriteFile;

using FilesTest = testing_support::NumberedFilesTest;

// Lines read until the data ends, then AtEnd must hold and a further ReadLine raise 62.
std::vector<std::string> ReadAllLines(int number, LineEnds ends = LineEnds::kCr) {
  // A line end that closes the data adds no empty line after it: "a\rb\r" gives two lines, not
  // three.
  std::vector<std::string> lines;
  while (!AtEnd(number)) lines.push_back(ReadLine(number, ends));
  ExpectRunTimeError(kInputPastEnd, [&] { ReadLine(number, ends); });
  // The failed read must leave the file at its end, not move it or clear the state.
  EXPECT_TRUE(AtEnd(number));
  return lines;
}

// Each case read both ways: lines ending at CR only, and also at a lone LF.
TEST_F(FilesTest, LinesEndAtCrOrAlsoAtLfAndDataEndsAt1Ah) {
  // In "a\r\n\nb" the CR takes one LF with it. The second LF is data for kCr, giving "\nb", but
  // ends an empty line for kCrOrLf. The row with a zero byte passes its lengths explicitly, as the
  // literal would otherwise be cut at that byte.
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> cr_lines;
    std::vector<std::string> cr_or_lf_lines;
  } cases[] = {
      {"last line without CR", "one\r\ntwo", {"one", "two"}, {"one", "two"}},
      {"CR LF alone is an empty line", "\r\n", {""}, {""}},
      {"LF-only file", "a\nb\nc\n", {"a\nb\nc\n"}, {"a", "b", "c"}},
      {"CR alone ends a line", "a\rb\r", {"a", "b"}, {"a", "b"}},
      {"only one LF after CR is consumed", "a\r\n\nb", {"a", "\nb"}, {"a", "", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a\n", "b"}, {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"mixed", "a\r\nb\nc\rd", {"a", "b\nc", "d"}, {"a", "b", "c", "d"}},
      {"1Ah ends the data", "ab\x1A\r\ncd\r\n", {"ab"}, {"ab"}},
      {"1Ah after a line end", "ab\r\n\x1A", {"ab"}, {"ab"}},
      {"1Ah after an LF", "ab\n\x1A", {"ab\n"}, {"ab"}},
      {"1Ah first", "\x1Azz", {}, {}},
      {"empty file", "", {}, {}},
      {"other control bytes are data",
       std::string("a\0b\tc\r\n", 7),
       {std::string("a\0b\tc", 5)},
       {std::string("a\0b\tc", 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("LINES.TXT", c.bytes);
    OpenFile(1, "LINES.TXT", FileMode::kInput);
    EXPECT_EQ(ReadAllLines(1), c.cr_lines);
    CloseFile(1);
    // Opened afresh because the first pass has read the data to its end.
    OpenFile(1, "LINES.TXT", FileMode::kInput);
    EXPECT_EQ(ReadAllLines(1, LineEnds::kCrOrLf), c.cr_or_lf_lines);
    CloseFile(1);
  }
}

TEST_F(FilesTest, LinesAcrossReadAheadBoundaries) {
  // The third line's CR ends at byte 65535 and its LF starts the next 64 KiB block.
  const std::vector<std::string> lines = {std::string(30000, 'a'),
                                          std::string(30000, 'b'),
                                          std::string(5531, 'c'),
                                          std::string(32750, 'd'),
                                          "",
                                          std::string(70, 'e')};
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  // The first two lines take 30002 bytes each, so the third starts at 60004 and its 5531 letters
  // end just before byte 65535. The check guards the boundary against a change in the lengths
  // above.
  ASSERT_EQ(bytes[65535], '\r');
  // The mark stands at byte 98363, inside the second block, so the end of data must be noticed
  // after a refill too. The fourth line, at 32750 bytes, has the greatest length that is still
  // read.
  bytes += "\x1Ajunk after the end mark\r\n";
  WriteFile("BIG.TXT", bytes);
  OpenFile(1, "BIG.TXT", FileMode::kInput);
  EXPECT_EQ(ReadAllLines(1), lines);
}

TEST_F(FilesTest, LineLongerThanATextRaises15) {
  // One byte over the longest text, then a line longer than a whole 64 KiB block, whose CR is not
  // yet in the buffer when reading starts.
  for (std::size_t length : {std::size_t{32751}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    WriteFile("LONG.TXT", std::string(length, 'x') + "\r\nnext\r\n");
    OpenFile(1, "LONG.TXT", FileMode::kInput);
    ExpectRunTimeError(kTextTooLong, [] { ReadLine(1); });
    CloseFile(1);
  }
}

// A caller's shorter limit: a line of that length is read, one byte more raises 15 naming it.
TEST_F(FilesTest, LineLongerThanTheCallersLimitRaises15) {
  WriteFile("LINES.TXT", "12345\r\n123456\r\n");
  OpenFile(1, "LINES.TXT", FileMode::kInput);
  // The limit counts the text only: the line takes seven bytes with its CR LF and still passes.
  EXPECT_EQ(ReadLine(1, LineEnds::kCr, 5), "12345");
  // Caught by hand because the detail text is checked as well as the number.
  try {
    ReadLine(1, LineEnds::kCr, 5);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), kTextTooLong);
    EXPECT_NE(error.detail().find("is longer than 5 bytes"), std::string::npos) << error.detail();
  }
  CloseFile(1);
}

TEST_F(FilesTest, AppendStartsAtTheEndOrAtTheFirst1AhOfTheTail) {
  // The two boundary rows differ by one byte. With 256 letters after it, the mark is the 257th
  // byte from the end and counts as data; with 255 it is the 256th, so the append starts at byte 0
  // and only "X" remains.
  struct Case {
    const char* label;
    bool exists;
    std::string before;
    std::vector<std::string> writes;
    std::string after;
  } cases[] = {
      {"missing file is created", false, "", {"new\r\n"}, "new\r\n"},
      {"no mark: at the end", true, "abc", {"de", "f"}, "abcdef"},
      {"at the mark, rest cut", true, "abc\x1Axyz", {"X"}, "abcX"},
      {"the first of two marks", true, "ab\x1Ayy\x1Azz", {"X"}, "abX"},
      {"writing past the old end", true, "ab\x1Az", {"XYZW"}, "abXYZW"},
      {"mark outside the last 256 bytes",
       true,
       std::string("\x1A").append(256, 'a'),
       {"X"},
       std::string("\x1A").append(256, 'a').append("X")},
      {"mark just inside the last 256 bytes",
       true,
       std::string("\x1A").append(255, 'a'),
       {"X"},
       "X"},
      {"nothing written: unchanged", true, "abc\x1Axyz", {}, "abc\x1Axyz"},
      {"only empty texts: unchanged", true, "abc\x1Axyz", {"", ""}, "abc\x1Axyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears what the previous case left, so that the row for a missing file really starts without
    // one; removing a file that is not there is no error.
    fs::remove("APP.TXT");
    if (c.exists) WriteFile("APP.TXT", c.before);
    OpenFile(1, "APP.TXT", FileMode::kAppend);
    // Opening cuts nothing, and neither does an empty text: the bytes from the mark on are given
    // up only once there is something to write.
    for (const std::string& text : c.writes) WriteText(1, text);
    CloseFile(1);
    EXPECT_EQ(ReadFile("APP.TXT"), c.after);
  }
}

TEST_F(FilesTest, AppendThatFailsLeavesTheFileAsItWas) {
  UPDESC_SKIP_WITHOUT("prlimit");
  // The file has 3200 bytes with its mark at 3000, within the last 256, so the append starts
  // there. Under the 4096-byte limit only 1096 of the 8000 new bytes fit, and they run over the
  // mark and all 199 letters behind it. Both the overwritten tail and the old length must
  // therefore be restored.
  const std::string before = std::string(3000, 'a') + "\x1A" + std::string(199, 'b');
  const std::string path = (directory_ / "DESC.TXT").string();
  WriteFile(path, before);
  // A file-size limit on the process makes the write fail as a full disk does, half-way.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        const std::string pid = fs::read_symlink("/proc/self").string();
        RunCommand(
            "prlimit", {"--pid", pid, "--fsize=4096"}, "",
            ChildLimits{.max_file_bytes = 1 << 20, .max_seconds = 60, .withheld_variables = {}});
        OpenFile(1, path, FileMode::kAppend);
        const int error = ErrorOf([] { WriteText(1, std::string(8000, 'x')); });
        CloseFile(1);
        std::exit(error);
      },
      ::testing::ExitedWithCode(kDiskFull), "");
  // Read by the parent after the child has ended, so the size limit no longer applies. The child
  // ignores SIGXFSZ because the signal's default action would kill it before the write could
  // return an error.
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(FilesTest, EndRunClosesFilesSoAnAppendEndsAtItsLastByte) {
  const std::string path = (directory_ / "END.TXT").string();
  // The new text is shorter than the old tail. If the run ended without cutting the file after the
  // last byte written, it would read "abcXxyz".
  WriteFile(path, "abc\x1Axyz");
  EXPECT_EXIT(
      {
        OpenFile(1, path, FileMode::kAppend);
        WriteText(1, "X");
        EndRun(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child never calls CloseFile, so the cut seen here has to come from EndRun.
  EXPECT_EQ(ReadFile(path), "abcX");
}

}  // namespace
}  // namespace support
