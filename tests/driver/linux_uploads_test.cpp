// Uploads as a Linux board hands them over, run end to end with real archivers: names with
// backslashes and control characters, FILE_ID.DIZ in any case, and descriptions made on Unix.
// Names with blanks, dashes, shell characters and wildcards are in archive_names_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/text.h"
#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::kIndent;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::ZipOf;

// Builds ZIP, ARJ and LZH uploads in the fixture's work directory, runs the program on each
// through Run, and compares the DESC.TXT it writes with lines made by HeaderLineOf. PutZip
// supplies the archives for the two tests about odd file names, while the other two tests build
// theirs in place. Cases of one test share the work directory, so DESC.TXT is removed before each
// run, and a run that writes nothing cannot pass on an older result.
class LinuxUploadsTest : public testing_support::UpdescRunTest {
 protected:
  // A ZIP at `relative` whose FILE_ID.DIZ holds `text` as its one line.
  void PutZip(const fs::path& relative, const std::string& text,
              const std::string& member = "FILE_ID.DIZ") {
    // Only a slash separates components here: for up/PRIVATE\SECRET.ZIP this makes just up, for
    // up/PRIVATE/SECRET.ZIP it makes up/PRIVATE as well.
    fs::create_directories((work_.path() / relative).parent_path());
    WriteFile(work_.path() / relative,
              ZipOf({{.name = member, .data = text + "\r\n", .with_crc = true},
                     {.name = "README.TXT", .data = "hi", .with_crc = true}}));
  }
};

TEST_F(LinuxUploadsTest, BackslashIsACharacterOfAnExistingName) {
  UPDESC_SKIP_WITHOUT("unzip");
  // Both files stand side by side with different texts, so opening the wrong one shows in the
  // description. In the last case all the backslashes must turn into separators: changing just the
  // first would reach up/PRIVATE\SECRET.ZIP instead.
  PutZip("up/PRIVATE\\SECRET.ZIP", "The upload itself");
  PutZip("up/PRIVATE/SECRET.ZIP", "Another file, somewhat longer than the upload");
  // The header line shows the file's own name: the last component as the file system reads it.
  struct Case {
    std::string label, argument, text;
    // Spelled as on disk, since the expected header line is made from the real file however the
    // argument is written.
    fs::path file;
    std::string shown;
  } cases[] = {
      {"the name as given", "up/PRIVATE\\SECRET.ZIP", "The upload itself",
       "up/PRIVATE\\SECRET.ZIP", "PRIVATE\\SECRET.ZIP"},
      {"matched whatever its case", "UP/private\\secret.zip", "The upload itself",
       "up/PRIVATE\\SECRET.ZIP", "PRIVATE\\SECRET.ZIP"},
      {"a DOS path that names nothing as given", "up\\PRIVATE\\SECRET.ZIP",
       "Another file, somewhat longer than the upload", "up/PRIVATE/SECRET.ZIP", "SECRET.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The first two cases expect identical bytes, so a file left by the first would hide a failure
    // of the second.
    fs::remove(work_ / "DESC.TXT");
    const auto result = Run({c.argument, "DESC.TXT"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
              Crlf({HeaderLineOf(c.shown, work_.path() / c.file, c.text)}));
  }
}

TEST_F(LinuxUploadsTest, ControlCharactersOfANameForgeNoLine) {
  UPDESC_SKIP_WITHOUT("unzip");
  // Written raw, the CR LF would start a second line laid out like a listing entry. With both
  // controls shown as "_", the cut at 14 characters leaves EVIL__NEXT.ZIP: four letters, two
  // underscores and the eight of NEXT.ZIP.
  const std::string name = "evil\r\nNEXT.ZIP   12345  01-01-94  Forged entry.zip";
  PutZip(name, "The real description");
  const auto result = Run({name, "DESC.TXT"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
            Crlf({HeaderLineOf("EVIL__NEXT.ZIP", work_.path() / name, "The real description")}));
}

TEST_F(LinuxUploadsTest, DescriptionWithLfLineEndsKeepsTheListingsLines) {
  UPDESC_SKIP_WITHOUT("unzip");
  std::string diz;
  for (int i = 1; i <= 64; ++i) {
    diz += i == 3 ? "NEXTFILE.ZIP    12345  01-01-94  A forged entry\n"
                  : "Line " + std::to_string(i) + (i % 5 == 0 ? "\r\n" : "\n");
  }
  WriteFile(work_ / "UNIX.ZIP", ZipOf({{.name = "FILE_ID.DIZ", .data = diz, .with_crc = true}}));
  const auto result = Run({"UNIX.ZIP", "DESC.TXT"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  std::vector<std::string> expected = {
      HeaderLineOf("UNIX.ZIP", work_ / "UNIX.ZIP", "Line 1"), kIndent + "| Line 2",
      kIndent + "| NEXTFILE.ZIP    12345  01-01-94  A forged entry"};
  for (int i = 4; i <= 30; ++i) expected.push_back(kIndent + "| Line " + std::to_string(i));
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), Crlf(expected));
}

// Each archiver alone on PATH extracts the member by the spelling the archive stores.
TEST_F(LinuxUploadsTest, FileIdDizInAnyCaseIsExtractedByEachArchiver) {
  struct Case {
    std::string tool, archive, member;
  } cases[] = {
      {"unzip", "LOWER.ZIP", "file_id.diz"}, {"unzip", "MIXED.ZIP", "File_id.diz"},
      {"7zz", "LOWER.ZIP", "file_id.diz"},   {"bsdtar", "LOWER.ZIP", "file_id.diz"},
      {"arj", "LOWER.ARJ", "file_id.diz"},   {"lhasa", "LOWER.LZH", "file_id.diz"},
      {"lhasa", "MIXED.LZH", "File_Id.Diz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.member);
    // A missing tool leaves out its own cases only; the check after the loop skips the test if it
    // gets a reason.
    if (CaseLacks({c.tool})) continue;
    const std::string text = "Extracted by " + c.tool + " as " + c.member;
    fs::remove_all(work_ / "made");
    fs::create_directory(work_ / "made");
    if (c.archive.ends_with(".ZIP")) {
      WriteFile(work_ / c.archive,
                ZipOf({{.name = c.member, .data = text + "\r\n", .with_crc = true}}));
    } else if (c.archive.ends_with(".LZH")) {
      // The zero byte after the member ends the archive, standing where the next header would
      // begin.
      WriteFile(work_ / c.archive,
                testing_support::LzhMember(0, c.member, text + "\r\n",
                                           testing_support::DosDate(1994, 3, 15)) +
                    std::string(1, '\0'));
    } else {
      fs::remove(work_ / c.archive);
      ASSERT_TRUE(
          testing_support::MakeArj(work_ / "made", "../" + c.archive, {{c.member, text + "\r\n"}}));
    }
    // Together with system_programs = false this keeps other archivers from doing the extraction
    // in place of the one under test.
    OnlyOnPath(c.tool);
    fs::remove(work_ / "DESC.TXT");
    const auto result = Run({c.archive, "DESC.TXT"}, {.system_programs = false});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    // Lines leaves the CR at the end of each piece, so the expected text needs it too.
    EXPECT_EQ(Lines(ReadFile(work_ / "DESC.TXT")).front(),
              HeaderLineOf(c.archive, work_ / c.archive, text) + "\r");
  }
  if (auto why = AllCasesLeftOut(std::size(cases))) GTEST_SKIP() << *why;
}

}  // namespace
