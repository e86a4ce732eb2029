// Numbered files on real files: the four open modes and their refusals, line reading,
// appending at a 1Ah mark, binary reads through the read-ahead buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/os.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/skip.h"
#include "testing/sparse_file.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::ErrorOf;
using testing_support::ExpectRunTimeError;
using testing_support::kNoRunTimeError;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class FilesTest : public ::testing::Test {
 protected:
  ~FilesTest() override { CloseAllFiles(); }

  TempDir directory_{true};
};

TEST_F(FilesTest, OpenRefusesBadNamesMissingPathsAndDirectories) {
  WriteFile("PLAIN.TXT", "x");
  fs::create_directory("SUB");
  struct Case {
    const char* label;
    std::string name;
    FileMode mode;
    int error;
  } cases[] = {
      {"empty name", "", FileMode::kInput, kBadFileName},
      {"star", "A*.TXT", FileMode::kOutput, kBadFileName},
      {"question mark", "A?.TXT", FileMode::kBinary, kBadFileName},
      {"name too long", std::string(300, 'N'), FileMode::kOutput, kBadFileName},
      {"missing input", "NONE.TXT", FileMode::kInput, kFileNotFound},
      {"missing input in a missing directory", "NODIR\\NONE.TXT", FileMode::kInput, kPathNotFound},
      {"output in a missing directory", "NODIR/NEW.TXT", FileMode::kOutput, kPathNotFound},
      {"binary in a missing directory", "NODIR/NEW.DAT", FileMode::kBinary, kPathNotFound},
      {"a file taken for a directory", "PLAIN.TXT/X", FileMode::kAppend, kPathNotFound},
      {"directory as input", "SUB", FileMode::kInput, kPathFileAccessError},
      {"directory as output", "SUB", FileMode::kOutput, kPathFileAccessError},
      {"directory as append", "SUB", FileMode::kAppend, kPathFileAccessError},
      {"directory as binary", "sub", FileMode::kBinary, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectRunTimeError(c.error, [&] { OpenFile(1, c.name, c.mode); });
    EXPECT_EQ(OpenFileCount(), 0);
  }
  EXPECT_FALSE(fs::exists("NODIR"));
}

// An uploaded link must not make a temporary file's reader publish what it points at.
TEST_F(FilesTest, InputWithoutLinksRefusesALink) {
  WriteFile("TARGET.TXT", "secret\r\n");
  fs::create_symlink("TARGET.TXT", "LINK.TXT");
  ExpectRunTimeError(kPathFileAccessError,
                     [] { OpenFile(1, "LINK.TXT", FileMode::kInput, Links::kNoLinks); });
  EXPECT_EQ(OpenFileCount(), 0);
  OpenFile(1, "TARGET.TXT", FileMode::kInput, Links::kNoLinks);
  EXPECT_EQ(ReadLine(1), "secret");
  CloseFile(1);
  OpenFile(1, "LINK.TXT", FileMode::kInput);
  EXPECT_EQ(ReadLine(1), "secret");
}

TEST_F(FilesTest, RefusalNamesTheFileAndTheReason) {
  ExpectRunTimeError({kFileNotFound, Place::kOpenFile,
                      "cannot open NONE.TXT for input: No such file or directory"},
                     [] { OpenFile(1, "NONE.TXT", FileMode::kInput); });
  EXPECT_FALSE(fs::exists("NONE.TXT"));
}

TEST_F(FilesTest, NumberInUseOrInvalid) {
  WriteFile("A.TXT", "a");
  OpenFile(1, "A.TXT", FileMode::kInput);
  ExpectRunTimeError(kFileAlreadyOpen, [] { OpenFile(1, "B.TXT", FileMode::kOutput); });
  ExpectRunTimeError(kBadFileNumber, [] { OpenFile(0, "B.TXT", FileMode::kOutput); });
  EXPECT_FALSE(fs::exists("B.TXT"));
  EXPECT_EQ(ReadLine(1), "a");
}

TEST_F(FilesTest, FreeNumbersAndClosing) {
  WriteFile("A.TXT", "a");
  EXPECT_EQ(FreeFileNumber(), 1);
  OpenFile(1, "A.TXT", FileMode::kInput);
  OpenFile(2, "A.TXT", FileMode::kBinary);
  OpenFile(4, "A.TXT", FileMode::kBinary);
  EXPECT_EQ(FreeFileNumber(), 3);
  CloseFile(1);
  CloseFile(7);  // not open: ignored
  EXPECT_EQ(FreeFileNumber(), 1);
  EXPECT_EQ(OpenFileCount(), 2);
  CloseAllFiles();
  EXPECT_EQ(OpenFileCount(), 0);
  ExpectRunTimeError(kBadFileNumber, [] { ReadBytes(2, 1); });
}

TEST_F(FilesTest, EachModeAllowsItsOwnOperations) {
  WriteFile("DATA.TXT", "line\r\n");
  struct Case {
    FileMode mode;
    const char* label;
    int write, read_line, at_end, read_bytes, seek, position;
  } cases[] = {
      {FileMode::kInput, "input", kBadFileMode, 0, 0, kBadFileMode, kBadFileMode, kBadFileMode},
      {FileMode::kOutput, "output", 0, kBadFileMode, kBadFileMode, kBadFileMode, kBadFileMode,
       kBadFileMode},
      {FileMode::kAppend, "append", 0, kBadFileMode, kBadFileMode, kBadFileMode, kBadFileMode,
       kBadFileMode},
      {FileMode::kBinary, "binary", kBadFileMode, kBadFileMode, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("DATA.TXT", "line\r\n");
    OpenFile(3, "DATA.TXT", c.mode);
    ExpectRunTimeError(c.write, [] { WriteText(3, "x"); });
    ExpectRunTimeError(c.read_line, [] { ReadLine(3); });
    ExpectRunTimeError(c.at_end, [] { AtEnd(3); });
    ExpectRunTimeError(c.read_bytes, [] { ReadBytes(3, 1); });
    ExpectRunTimeError(c.seek, [] { SeekTo(3, 1); });
    ExpectRunTimeError(c.position, [] { Position(3); });
    ExpectRunTimeError(kNoRunTimeError, [] { FileLength(3); });
    CloseFile(3);
  }
  struct Operation {
    const char* label;
    void (*call)();
  } not_open[] = {
      {"WriteText", [] { WriteText(9, "x"); }},
      {"ReadLine", [] { ReadLine(9); }},
      {"AtEnd", [] { AtEnd(9); }},
      {"FileLength", [] { FileLength(9); }},
      {"SeekTo", [] { SeekTo(9, 1); }},
      {"Position", [] { Position(9); }},
      {"ReadBytes", [] { ReadBytes(9, 1); }},
  };
  for (const Operation& operation : not_open) {
    SCOPED_TRACE(operation.label);
    ExpectRunTimeError(kBadFileNumber, operation.call);
  }
}

TEST_F(FilesTest, OutputEmptiesTheFileAndWritesBytesAsGiven) {
  WriteFile("OUT.TXT", "old contents that are longer");
  OpenFile(1, "OUT.TXT", FileMode::kOutput);
  WriteText(1, "a\xFE");
  WriteText(1, "x");
  WriteLine(1, "c");
  WriteLine(1, "");
  CloseFile(1);
  EXPECT_EQ(ReadFile("OUT.TXT"), "a\xFExc\r\n\r\n");
}

TEST_F(FilesTest, OutputToAFullDiskRaises61) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  OpenFile(1, "/dev/full", FileMode::kOutput);
  ExpectRunTimeError(
      {kDiskFull, Place::kWriteText, "cannot write /dev/full: No space left on device"},
      [] { WriteLine(1, "text"); });
}

// Lines read until the data ends, then AtEnd must hold and a further ReadLine raise 62.
std::vector<std::string> ReadAllLines(int number, LineEnds ends = LineEnds::kCr) {
  std::vector<std::string> lines;
  while (!AtEnd(number)) lines.push_back(ReadLine(number, ends));
  ExpectRunTimeError(kInputPastEnd, [&] { ReadLine(number, ends); });
  EXPECT_TRUE(AtEnd(number));
  return lines;
}

// Each case read both ways: lines ending at CR only, and also at a lone LF.
TEST_F(FilesTest, LinesEndAtCrOrAlsoAtLfAndDataEndsAt1Ah) {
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
  ASSERT_EQ(bytes[65535], '\r');
  bytes += "\x1Ajunk after the end mark\r\n";
  WriteFile("BIG.TXT", bytes);
  OpenFile(1, "BIG.TXT", FileMode::kInput);
  EXPECT_EQ(ReadAllLines(1), lines);
}

TEST_F(FilesTest, LineLongerThanATextRaises15) {
  for (std::size_t length : {std::size_t{32751}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    WriteFile("LONG.TXT", std::string(length, 'x') + "\r\nnext\r\n");
    OpenFile(1, "LONG.TXT", FileMode::kInput);
    ExpectRunTimeError(kTextTooLong, [] { ReadLine(1); });
    CloseFile(1);
  }
}

TEST_F(FilesTest, AppendStartsAtTheEndOrAtTheFirst1AhOfTheTail) {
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
    fs::remove("APP.TXT");
    if (c.exists) WriteFile("APP.TXT", c.before);
    OpenFile(1, "APP.TXT", FileMode::kAppend);
    for (const std::string& text : c.writes) WriteText(1, text);
    CloseFile(1);
    EXPECT_EQ(ReadFile("APP.TXT"), c.after);
  }
}

TEST_F(FilesTest, AppendThatFailsLeavesTheFileAsItWas) {
  UPDESC_SKIP_WITHOUT("prlimit");
  const std::string before = std::string(3000, 'a') + "\x1A" + std::string(199, 'b');
  const std::string path = (directory_ / "DESC.TXT").string();
  WriteFile(path, before);
  // A file-size limit on the process makes the write fail as a full disk does, half-way.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        const std::string pid = fs::read_symlink("/proc/self").string();
        RunCommand("prlimit", {"--pid", pid, "--fsize=4096"}, "", ChildLimits{});
        OpenFile(1, path, FileMode::kAppend);
        const int error = ErrorOf([] { WriteText(1, std::string(8000, 'x')); });
        CloseFile(1);
        std::exit(error);
      },
      ::testing::ExitedWithCode(kDiskFull), "");
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(FilesTest, EndRunClosesFilesSoAnAppendEndsAtItsLastByte) {
  const std::string path = (directory_ / "END.TXT").string();
  WriteFile(path, "abc\x1Axyz");
  EXPECT_EXIT(
      {
        OpenFile(1, path, FileMode::kAppend);
        WriteText(1, "X");
        EndRun(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), "abcX");
}

TEST_F(FilesTest, BinaryOfAMissingNameCreatesAnEmptyFile) {
  OpenFile(1, "NEW.DAT", FileMode::kBinary);
  EXPECT_TRUE(fs::is_regular_file("NEW.DAT"));
  EXPECT_EQ(FileLength(1), 0);
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadBytes(1, 128), "");
  EXPECT_TRUE(AtEnd(1));
}

TEST_F(FilesTest, BinaryReadsAreShortNearTheEnd) {
  WriteFile("ARC.DAT", "0123456789");
  OpenFile(1, "ARC.DAT", FileMode::kBinary);
  EXPECT_EQ(FileLength(1), 10);
  SeekTo(1, 1);
  EXPECT_EQ(ReadBytes(1, 4), "0123");
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(Position(1), 5);
  SeekTo(1, 10);
  EXPECT_EQ(ReadBytes(1, 128), "9");
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(Position(1), 11);
  SeekTo(1, 3);
  EXPECT_FALSE(AtEnd(1));  // a seek clears the end flag
  EXPECT_EQ(ReadBytes(1, 2), "23");
  EXPECT_EQ(ReadBytes(1, 0), "");
  EXPECT_FALSE(AtEnd(1));
  SeekTo(1, 20);  // past the end is allowed; nothing is read there
  EXPECT_EQ(ReadBytes(1, 4), "");
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(Position(1), 20);
  ExpectRunTimeError(kBadRecordNumber, [] { SeekTo(1, 0); });
  ExpectRunTimeError(kBadRecordNumber, [] { SeekTo(1, -5); });
  EXPECT_EQ(FileLength(1), 10);
}

// Lengths and positions past 2 and 4 GiB, in a sparse file; far positions read nothing.
TEST_F(FilesTest, PositionsAndLengthsPastFourGib) {
  constexpr std::int64_t kGib = std::int64_t{1} << 30;
  if (!testing_support::WriteSparseFile("HUGE.DAT", {{2 * kGib, "two"}, {5 * kGib, "five"}})) {
    GTEST_SKIP() << "the file system here cannot make sparse files";
  }
  OpenFile(1, "HUGE.DAT", FileMode::kBinary);
  EXPECT_EQ(FileLength(1), 5 * kGib + 4);
  SeekTo(1, 2 * kGib + 1);
  EXPECT_EQ(ReadBytes(1, 3), "two");
  EXPECT_EQ(Position(1), 2 * kGib + 4);
  SeekTo(1, 5 * kGib - 1);
  EXPECT_EQ(ReadBytes(1, 128), std::string("\0\0five", 6));
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(Position(1), 5 * kGib + 5);
  for (std::int64_t far : {std::int64_t{1} << 62, INT64_MAX - 10, INT64_MAX}) {
    SCOPED_TRACE(far);
    SeekTo(1, far);
    EXPECT_EQ(Position(1), far);
    EXPECT_EQ(ReadBytes(1, 128), "");
    EXPECT_TRUE(AtEnd(1));
  }
}

TEST_F(FilesTest, ReadAheadGivesTheFileBytesAcrossSeeks) {
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  WriteFile("BIG.DAT", bytes);
  OpenFile(1, "BIG.DAT", FileMode::kBinary);
  struct Step {
    std::int32_t seek;  // 0: go on from the position
    int count;
  } steps[] = {
      {1, 4},        {0, 128},     {129, 128}, {65530, 20},   {0, 65536},  {5, 10},
      {150000, 128}, {149000, 30}, {0, 2000},  {199998, 128}, {1, 200000}, {65537, 1},
  };
  std::size_t at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "seek " << step.seek << " count " << step.count);
    if (step.seek > 0) {
      SeekTo(1, step.seek);
      at = static_cast<std::size_t>(step.seek - 1);
    }
    const std::string expected = bytes.substr(at, static_cast<std::size_t>(step.count));
    EXPECT_EQ(ReadBytes(1, step.count), expected);
    EXPECT_EQ(AtEnd(1), expected.size() < static_cast<std::size_t>(step.count));
    at += expected.size();
    EXPECT_EQ(Position(1), static_cast<std::int32_t>(at + 1));
  }
}

TEST_F(FilesTest, LengthCountsEndMarksAndLeavesThePosition) {
  WriteFile("MARK.TXT", "ab\x1Ayz");
  OpenFile(1, "MARK.TXT", FileMode::kInput);
  EXPECT_EQ(FileLength(1), 5);
  EXPECT_EQ(ReadLine(1), "ab");
  OpenFile(2, "MARK.TXT", FileMode::kBinary);
  SeekTo(2, 3);
  EXPECT_EQ(FileLength(2), 5);
  EXPECT_EQ(Position(2), 3);
  EXPECT_EQ(ReadBytes(2, 1), "\x1A");
}

TEST_F(FilesTest, NamesAreFoundWhateverTheirCase) {
  fs::create_directory("sub");
  WriteFile("sub/file_id.diz", "lower\r\n");
  OpenFile(1, "SUB\\FILE_ID.DIZ", FileMode::kInput);
  EXPECT_EQ(ReadLine(1), "lower");
  CloseFile(1);
  OpenFile(1, "Sub/New.Txt", FileMode::kOutput);
  CloseFile(1);
  EXPECT_TRUE(fs::exists("sub/New.Txt"));
  OpenFile(1, "SUB/NEW.TXT", FileMode::kAppend);
  WriteText(1, "x");
  CloseFile(1);
  EXPECT_EQ(ReadFile("sub/New.Txt"), "x");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("sub")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"New.Txt", "file_id.diz"}));
}

}  // namespace
}  // namespace support
