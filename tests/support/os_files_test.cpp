// Numbered files on real files: the four open modes and their refusals, numbers in use and free,
// what each mode allows, output to a full disk, and names found whatever their case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/files.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::ExpectRunTimeError;
using testing_support::kNoRunTimeError;
using testing_support::ReadFile;
using testing_support::WriteFile;

using FilesTest = testing_support::NumberedFilesTest;

TEST_F(FilesTest, OpenRefusesBadNamesMissingPathsAndDirectories) {
  WriteFile("PLAIN.TXT", "x");
  // The last case asks for "sub" and must still meet this directory, so the search without regard
  // to case covers directories as well as files.
  fs::create_directory("SUB");
  struct Case {
    const char* label;
    std::string name;
    FileMode mode;
    // The error expected from OpenFile. A missing last part gives kFileNotFound, while a missing
    // or unusable directory before it gives kPathNotFound.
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
    // Every case uses number 1, which works only if a refused open leaves the number free;
    // otherwise the next case would get kFileAlreadyOpen instead of its own error.
    ExpectRunTimeError(c.error, [&] { OpenFile(1, c.name, c.mode); });
    EXPECT_EQ(OpenFileCount(), 0);
  }
  // The refused output and binary opens must not have created the missing directory on the way.
  EXPECT_FALSE(fs::exists("NODIR"));
}

// An uploaded link must not make a temporary file's reader publish what it points at.
TEST_F(FilesTest, InputWithoutLinksRefusesALink) {
  WriteFile("TARGET.TXT", "secret\r\n");
  fs::create_symlink("TARGET.TXT", "LINK.TXT");
  ExpectRunTimeError(kPathFileAccessError,
                     [] { OpenFile(1, "LINK.TXT", FileMode::kInput, Links::kNoLinks); });
  EXPECT_EQ(OpenFileCount(), 0);
  // The same flag opens the plain file, so the refusal above is due to the link and not to the
  // flag or the target.
  OpenFile(1, "TARGET.TXT", FileMode::kInput, Links::kNoLinks);
  EXPECT_EQ(ReadLine(1), "secret");
  CloseFile(1);
  // Without the flag a link is followed, and the line read is that of its target.
  OpenFile(1, "LINK.TXT", FileMode::kInput);
  EXPECT_EQ(ReadLine(1), "secret");
}

TEST_F(FilesTest, RefusalNamesTheFileAndTheReason) {
  // Compares the place and the whole detail text as well as the number; the detail carries the
  // name as given, the purpose of the open and the system's reason.
  ExpectRunTimeError({kFileNotFound, Place::kOpenFile,
                      "cannot open NONE.TXT for input: No such file or directory"},
                     [] { OpenFile(1, "NONE.TXT", FileMode::kInput); });
  EXPECT_FALSE(fs::exists("NONE.TXT"));
}

TEST_F(FilesTest, NumberInUseOrInvalid) {
  WriteFile("A.TXT", "a");
  OpenFile(1, "A.TXT", FileMode::kInput);
  // The number is checked before the file is touched: an output open would create B.TXT, and the
  // check below finds none.
  ExpectRunTimeError(kFileAlreadyOpen, [] { OpenFile(1, "B.TXT", FileMode::kOutput); });
  ExpectRunTimeError(kBadFileNumber, [] { OpenFile(0, "B.TXT", FileMode::kOutput); });
  EXPECT_FALSE(fs::exists("B.TXT"));
  // The refused open on number 1 must leave the first file open and unread. Its only line has no
  // line end and is still returned whole.
  EXPECT_EQ(ReadLine(1), "a");
}

TEST_F(FilesTest, FreeNumbersAndClosing) {
  WriteFile("A.TXT", "a");
  EXPECT_EQ(FreeFileNumber(), 1);
  OpenFile(1, "A.TXT", FileMode::kInput);
  // One file may be open under several numbers at once, here 1, 2 and 4.
  OpenFile(2, "A.TXT", FileMode::kBinary);
  OpenFile(4, "A.TXT", FileMode::kBinary);
  // The lowest free number is given, filling the gap: with 1, 2 and 4 in use it is 3, not 5.
  EXPECT_EQ(FreeFileNumber(), 3);
  CloseFile(1);
  CloseFile(7);  // not open: ignored
  // Closing 1 makes it the lowest free number again, although 2 and 4 are still open.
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
    // The error expected from each operation, 0 where the mode allows it. Input allows ReadLine
    // and AtEnd; output and append allow WriteText; binary allows the other four but not
    // WriteText.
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
    // Written afresh for each mode because the cases change it: after the output case the file
    // would hold just "x".
    WriteFile("DATA.TXT", "line\r\n");
    OpenFile(3, "DATA.TXT", c.mode);
    ExpectRunTimeError(c.write, [] { WriteText(3, "x"); });
    ExpectRunTimeError(c.read_line, [] { ReadLine(3); });
    // Only the absence or number of an error is tested, not the answer. For input the one line has
    // already been read, so this also asks at the very end of the file.
    ExpectRunTimeError(c.at_end, [] { AtEnd(3); });
    ExpectRunTimeError(c.read_bytes, [] { ReadBytes(3, 1); });
    ExpectRunTimeError(c.seek, [] { SeekTo(3, 1); });
    ExpectRunTimeError(c.position, [] { Position(3); });
    // The one operation here that all four modes allow.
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
    // Number 9 is not opened in this test, so each operation must fail with kBadFileNumber rather
    // than kBadFileMode.
    ExpectRunTimeError(kBadFileNumber, operation.call);
  }
}

TEST_F(FilesTest, OutputEmptiesTheFileAndWritesBytesAsGiven) {
  WriteFile("OUT.TXT", "old contents that are longer");
  // The old text has 28 bytes and the new one 8, so without emptying the file on open a tail of
  // the old text would remain.
  OpenFile(1, "OUT.TXT", FileMode::kOutput);
  WriteText(1, "a\xFE");
  WriteText(1, "x");
  WriteLine(1, "c");
  WriteLine(1, "");
  CloseFile(1);
  // WriteText adds nothing and WriteLine adds CR LF, even to an empty text. FEh stays one byte;
  // files get no UTF-8 conversion as the console does.
  EXPECT_EQ(ReadFile("OUT.TXT"), "a\xFExc\r\n\r\n");
}

TEST_F(FilesTest, OutputToAFullDiskRaises61) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The Linux device /dev/full opens normally and refuses every write for lack of space, so the
  // open succeeds and the error belongs to the write.
  OpenFile(1, "/dev/full", FileMode::kOutput);
  // The error has to come from WriteLine itself, not from a later close, so the text may not just
  // sit in a buffer.
  ExpectRunTimeError(
      {kDiskFull, Place::kWriteText, "cannot write /dev/full: No space left on device"},
      [] { WriteLine(1, "text"); });
}

TEST_F(FilesTest, NamesAreFoundWhateverTheirCase) {
  fs::create_directory("sub");
  WriteFile("sub/file_id.diz", "lower\r\n");
  // A backslash separates directories like a slash, and both the directory and the file name are
  // matched without regard to case.
  OpenFile(1, "SUB\\FILE_ID.DIZ", FileMode::kInput);
  EXPECT_EQ(ReadLine(1), "lower");
  CloseFile(1);
  // The existing directory "sub" is found, while a file that is new keeps the spelling it was
  // given.
  OpenFile(1, "Sub/New.Txt", FileMode::kOutput);
  CloseFile(1);
  EXPECT_TRUE(fs::exists("sub/New.Txt"));
  // Must find New.Txt and add to it; creating a second file NEW.TXT would show in the directory
  // listing below.
  OpenFile(1, "SUB/NEW.TXT", FileMode::kAppend);
  WriteText(1, "x");
  CloseFile(1);
  EXPECT_EQ(ReadFile("sub/New.Txt"), "x");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("sub")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order. Sorting goes by byte value, so the capital N (4Eh)
  // comes before the small f (66h).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"New.Txt", "file_id.diz"}));
}

}  // namespace
}  // namespace support
