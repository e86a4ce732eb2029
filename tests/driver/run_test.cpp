// Whole runs of the built program in a fresh directory with a controlled PATH: the console, the
// exit status and the description file, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "driver/description.h"
#include "support/errors.h"
#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::kIndent;
using testing_support::Lines;
using testing_support::Member;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;

const std::string kSquare = "\xE2\x96\xA0";  // FEh as the console shows it

// Tests that use these members rely on their figures: the sizes 60 + 1,000 + 234,567 make the
// 235,627 bytes of the size line, and the dates give New:03/15/94 and Old:01/01/80. The DIZ has a
// blank line, an indented line and a last line without an end, so a change here moves the expected
// texts too.
const std::vector<Member> kDemoMembers = {
    {"FILE_ID.DIZ", "First line of the DIZ\r\n\r\n  Indented third\r\nLast line, no end",
     "1994-03-15"},
    {"README.TXT", std::string(1000, 'r'), "1991-12-31"},
    {"PROG.EXE", std::string(234567, 'x'), "1980-01-01"},
};

// Adds to the shared fixture a MakeZip that works in the run's own directory and reports a failed
// build. It hides the free function of the same name, so a test that needs another directory calls
// testing_support::MakeZip in full.
class RunTest : public testing_support::UpdescRunTest {
 protected:
  // Tests that make a ZIP skip without zip first.
  void MakeZip(const std::string& name, const std::vector<Member>& members) {
    // A failing ASSERT leaves this helper only; the test that called it is marked as failed but
    // goes on with its next statement.
    ASSERT_TRUE(testing_support::MakeZip(work_.path(), name, members)) << name;
  }
};

TEST_F(RunTest, ZipWithDizWritesTheEntryAndTheOptionalLines) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  MakeZip("demo.zip", kDemoMembers);
  auto result = Run({"demo.zip", "desc.txt", "/D", "/U"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  const std::string date_line = "| 3 Files - New:03/15/94  Old:01/01/80";
  // The console and the file differ in one character: the console shows the mark before DIZ as the
  // UTF-8 square, while the file holds the single byte FEh.
  EXPECT_EQ(Tail(result),
            (std::vector<std::string>{"", date_line + " " + kSquare + " DIZ",
                                      "| Uncompressed Size: 235,627 bytes", "", "Exit Code = 0"}));
  // The file keeps the caller's spelling; its texts use the upper-cased name.
  EXPECT_EQ(
      ReadFile(work_ / "desc.txt"),
      Crlf({HeaderLineOf("DEMO.ZIP", work_ / "demo.zip", "First line of the DIZ"),
            kIndent + "|   Indented third", kIndent + "| Last line, no end",
            kIndent + date_line + " \xFE DIZ", kIndent + "| Uncompressed Size: 235,627 bytes"}));
  // The extracted description must not be left behind in the directory the run was started in.
  EXPECT_FALSE(fs::exists(work_ / "FILE_ID.DIZ"));
}

// The /A: line follows the description and comes before the optional lines, in every order of
// the options; "/Docs" in its text still sets /D.
TEST_F(RunTest, AddTextLineFollowsTheDescription) {
  // These two lines with their ends take 25 bytes. The size line is expected to show 30, since the
  // ZIP's other member accounts for 5 more.
  const std::string diz = "First line\r\nSecond line\r\n";
  WriteFile(work_ / "DEMO.ZIP", testing_support::ZipWithDiz(diz));
  StandInWritingDiz("pkunzip", diz);
  const std::string date_line = "| 2 Files - New:03/15/94  Old:03/15/94 \xFE DIZ";
  const std::string size_line = "| Uncompressed Size: " + std::to_string(diz.size() + 5) + " bytes";
  struct Case {
    // The options as the program gets them, in varying order. "/D" is taken out wherever it
    // stands: "See /Docs" becomes "See ocs", and in the second row the blank that stood before
    // "/D" stays at the end of the text. In the last row one typed blank and a cursor move of 3
    // make four blanks.
    std::vector<std::string> options;
    std::vector<std::string> after_description;
  } cases[] = {
      {{"/A:See /Docs"}, {"| See ocs", date_line}},
      // The option text after "/A:" is the text, "/D" taken out of it; a screen clear is removed.
      {{"/U", "/A:Tab\there\x1B[2J", "/D"}, {"| Tab\there ", date_line, size_line}},
      {{"/A:"}, {"| "}},
      // UTF-8 taken into code page 437, a cursor-forward written as blanks.
      {{"/A:Caf\xC3\xA9 \x1B[3Cfree"}, {"| Caf\x82    free"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.front());
    // Starting without the file proves that the bytes compared below were written by this row's
    // run and not left by the one before.
    fs::remove(work_ / "DESC.TXT");
    std::vector<std::string> arguments = {"DEMO.ZIP", "DESC.TXT"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto result = Run(arguments);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    std::vector<std::string> expected = {HeaderLineOf("DEMO.ZIP", work_ / "DEMO.ZIP", "First line"),
                                         kIndent + "| Second line"};
    for (const auto& line : c.after_description) expected.push_back(kIndent + line);
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), Crlf(expected));
  }
}

TEST_F(RunTest, EndsWithoutFileIdDiz) {
  UPDESC_SKIP_WITHOUT("zip");
  // The FILE_ID.DIZ inside DOCS is not taken for the description, yet it counts as a member: its
  // date is the newest one, and its single byte makes the size 5 + 1 = 6.
  MakeZip("PLAIN.ZIP",
          {{"README.TXT", "hello", "1999-06-15"}, {"DOCS/FILE_ID.DIZ", "x", "2003-02-01"}});
  const std::string date_line = "| 2 Files - New:02/01/03  Old:06/15/99";
  const std::string size_line = "| Uncompressed Size: 6 bytes";
  // With no description to extract, the run can only append to a description file that is already
  // there. The rows pair that file's presence with the options: without the file the status is 1
  // and none is made; with it the status is 0, and the old lines stay in front of whatever the
  // options add. A control byte in an /A: text is written as an underscore, and /AV on an unmarked
  // ZIP adds a line of blanks only.
  struct Case {
    std::string label;
    bool desc_exists;
    std::vector<std::string> options;
    std::vector<std::string> closing;
    int status;
    std::string desc_after;  // expected bytes, when the file exists afterwards
  } cases[] = {
      {"no description file",
       false,
       {"/D"},
       {"No FILE_ID.DIZ found...", "No Description Found...", "", "Exit Code = 1"},
       1,
       ""},
      {"nothing to add",
       true,
       {},
       {"No FILE_ID.DIZ found...", "Exit Code = 0"},
       0,
       "old one\r\nold two\r\n"},
      {"only /A:",
       true,
       {"/A:text"},
       {"No FILE_ID.DIZ found...", "Exit Code = 0"},
       0,
       "old one\r\nold two\r\n" + kIndent + "| text\r\n"},
      {"/A: alone",
       true,
       {"/A:"},
       {"No FILE_ID.DIZ found...", "Exit Code = 0"},
       0,
       "old one\r\nold two\r\n" + kIndent + "| \r\n"},
      {"/A: before the size line",
       true,
       {"/U", "/A:Shareware\x01"},
       {"No FILE_ID.DIZ found...", "Exit Code = 0"},
       0,
       "old one\r\nold two\r\n" + kIndent + "| Shareware_\r\n" + kIndent + size_line + "\r\n"},
      {"/A: with no description file",
       false,
       {"/A:text"},
       {"No FILE_ID.DIZ found...", "No Description Found...", "", "Exit Code = 1"},
       1,
       ""},
      {"appends the size line",
       true,
       {"/U"},
       {"No FILE_ID.DIZ found...", "Exit Code = 0"},
       0,
       "old one\r\nold two\r\n" + kIndent + size_line + "\r\n"},
      {"/AV on an unmarked ZIP",
       true,
       {"/AV", "/D"},
       {"No FILE_ID.DIZ found...", "Exit Code = 0"},
       0,
       "old one\r\nold two\r\n" + kIndent + "\r\n" + kIndent + date_line + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(work_ / "DESC.TXT");
    if (c.desc_exists) WriteFile(work_ / "DESC.TXT", "old one\r\nold two\r\n");
    std::vector<std::string> args = {"PLAIN.ZIP", "DESC.TXT"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto result = Run(args);
    EXPECT_EQ(result.exit_status, c.status);
    // The console shows the date and size lines in each row, even when neither /D nor /U was
    // given; those options decide only what goes into the file. The date line has no DIZ mark
    // here.
    std::vector<std::string> expected = {"", date_line, size_line, ""};
    expected.insert(expected.end(), c.closing.begin(), c.closing.end());
    EXPECT_EQ(Tail(result), expected);
    EXPECT_EQ(fs::exists(work_ / "DESC.TXT"), c.desc_exists);
    if (c.desc_exists) {
      EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), c.desc_after);
    }
  }
}

// Nothing of the run is left: no archive made up, no entry of it, the description file as it was.
TEST_F(RunTest, MissingArchiveEndsTheRunWithTheReport) {
  fs::create_directory(work_ / "up");
  struct Case {
    std::string label, archive;
    bool desc_exists;
  } cases[] = {
      {"no description file", "GONE.ARJ", false},
      {"a description file", "GONE.ZIP", true},
      {"in a directory, in another case", "UP\\none.lzh", true},
      {"a dangling link", "LINKED.ZIP", true},
  };
  // The link's name is in the directory but its target is not, so a check that merely looks for
  // the name would pass. Opening it must fail, and nowhere.zip must not come into being through
  // it.
  fs::create_symlink(work_ / "nowhere.zip", work_ / "LINKED.ZIP");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(work_ / "DESC.TXT");
    if (c.desc_exists) WriteFile(work_ / "DESC.TXT", "old one\r\n");
    // Taken after the row's description file is set up or removed, so that the comparison after
    // the run shows just what the run itself changed.
    const std::set<std::string> before = WorkFiles();
    auto result = Run({c.archive, "DESC.TXT", "/D", "/U"});
    EXPECT_EQ(result.exit_status, 1);
    // The error report is the whole tail: no date line comes before it and no "Exit Code" line
    // after it.
    EXPECT_EQ(Tail(result), std::vector<std::string>{"Error 53 at pgm-ctr: 200"});
    EXPECT_NE(result.err.find("cannot open the archive " + c.archive), std::string::npos)
        << result.err;
    EXPECT_EQ(WorkFiles(), before);
    EXPECT_TRUE(fs::is_empty(work_ / "up"));
    if (c.desc_exists) {
      EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), "old one\r\n");
    }
  }
}

// The upload given as its own description file, however it is spelled or linked, is left as it
// came and nothing is written.
TEST_F(RunTest, UploadIsNeverItsOwnDescriptionFile) {
  const std::string upload = testing_support::ZipWithDiz("An upload\r\n");
  fs::create_directory(work_ / "up");
  WriteFile(work_ / "CASE.ZIP", upload);
  WriteFile(work_ / "DEMO.ZIP", upload);
  WriteFile(work_ / "up/LINKED.ZIP", upload);
  // A relative link target is resolved from the directory the link is in, so this leads to
  // LINKED.ZIP in "up". The row that uses it asks for LINK.TXT, which adds a difference of case to
  // the link.
  fs::create_symlink("up/LINKED.ZIP", work_ / "link.txt");
  // Two hard links are equal names of one file, with nothing to resolve from one to the other.
  // Comparing paths, even resolved ones, cannot tell that they are the same; the identity of the
  // file has to be compared.
  fs::create_hard_link(work_ / "DEMO.ZIP", work_ / "up/HARD.TXT");
  struct Case {
    std::string label;
    std::vector<std::string> arguments;
  } cases[] = {
      {"in another case", {"CASE.ZIP", "case.zip", "/D"}},
      {"spelled alike", {"DEMO.ZIP", "DEMO.ZIP"}},
      {"a DOS path", {"up/linked.zip", "UP\\LINKED.ZIP", "/U"}},
      {"through a symbolic link", {"up/LINKED.ZIP", "LINK.TXT", "/D"}},
      {"a hard link", {"DEMO.ZIP", "up/HARD.TXT"}},
      {"the whole tail as one argument", {"DEMO.ZIP DEMO.ZIP /D"}},
  };
  // The archiver would succeed, so a run that ends early was stopped by the comparison of the two
  // files and not by a failed extraction.
  StandInWritingDiz("pkunzip", "An upload\r\n");
  const std::set<std::string> files = WorkFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(Tail(result), std::vector<std::string>{"Description File is the Archive!"});
    EXPECT_NE(result.err.find("is the archive"), std::string::npos) << result.err;
    // The three uploads are read again after each row, since a run that picked the wrong file
    // could damage one that the row does not name.
    for (const char* name : {"CASE.ZIP", "DEMO.ZIP", "up/LINKED.ZIP"}) {
      EXPECT_EQ(ReadFile(work_ / name), upload) << name;
    }
    EXPECT_EQ(WorkFiles(), files);
  }
  // A file of the same name in another directory is another file.
  auto other = Run({"DEMO.ZIP", "up/DEMO.ZIP"});
  EXPECT_EQ(other.exit_status, 0) << other.out << other.err;
  EXPECT_EQ(ReadFile(work_ / "DEMO.ZIP"), upload);
  EXPECT_EQ(ReadFile(work_ / "up/DEMO.ZIP"),
            Crlf({HeaderLineOf("DEMO.ZIP", work_ / "DEMO.ZIP", "An upload")}));
}

TEST_F(RunTest, CompressionErrorLeavesTheDescriptionFileAlone) {
  UPDESC_SKIP_WITHOUT("zip");
  MakeZip("DEMO.ZIP", kDemoMembers);
  WriteFile(work_ / "DESC.TXT", "keep me\r\n");
  // A leftover that could be mistaken for the extracted description. Since no archiver succeeds
  // here, a run that picked it up would end with status 0 and the wrong text.
  WriteFile(work_ / "FILE_ID.DIZ", "an older one");
  auto result = Run({"DEMO.ZIP", "DESC.TXT", "/D"}, {.system_programs = false});
  EXPECT_EQ(result.exit_status, 1);
  auto tail = Tail(result);
  // Must be an ASSERT: with fewer than three lines, tail.end() - 3 below would point before the
  // start of the vector.
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
            (std::vector<std::string>{"Compression Error!", "", "Exit Code = 1"}));
  EXPECT_NE(result.err.find("unzip"), std::string::npos) << "names the archivers tried";
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), "keep me\r\n");
  EXPECT_EQ(ReadFile(work_ / "FILE_ID.DIZ"), "an older one") << "another run's file is left alone";
}

TEST_F(RunTest, ReplacesAnExistingFileAndCutsLongNames) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  fs::create_directories(work_ / "up");
  // The name is longer than the 14 characters the header line has room for, so
  // LONGER_NAME_THAN14.ZIP is cut to LONGER_NAME_TH. The run below is given a backslash and lower
  // case, and still has to find this file. The DIZ's leading blank lines are dropped, which puts
  // "Only line" on the header line.
  testing_support::MakeZip(work_ / "up", "LONGER_NAME_THAN14.ZIP",
                           {{"FILE_ID.DIZ", "\r\n\r\nOnly line\r\n", "2001-01-01"}});
  WriteFile(work_ / "DESC.TXT", "old content\r\n");
  auto result = Run({"up\\longer_name_than14.zip", "DESC.TXT"});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(
      ReadFile(work_ / "DESC.TXT"),
      Crlf({HeaderLineOf("LONGER_NAME_TH", work_ / "up/LONGER_NAME_THAN14.ZIP", "Only line")}));
}

TEST_F(RunTest, AppendsAtAnEndOfFileMark) {
  UPDESC_SKIP_WITHOUT("zip");
  MakeZip("A.ZIP", {{"X.TXT", "12345", "2010-10-10"}});
  // Text ends at the first 1Ah byte. Both marks have to go and the new line takes their place;
  // text appended behind them would not be seen by a reader that stops at the mark.
  WriteFile(work_ / "DESC.TXT", std::string("line\r\n\x1A\x1A"));
  auto result = Run({"A.ZIP", "DESC.TXT", "/U"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
            "line\r\n" + kIndent + "| Uncompressed Size: 5 bytes\r\n");
}

TEST_F(RunTest, StandInPkunzipIsPreferredAndGetsTheArchiveAsOneArgument) {
  // A name with a leading dash would be read as an option by many archivers if it were handed on
  // as it is.
  WriteFile(work_ / "-odd-name.zip", testing_support::ZipWithDiz("From the stand-in\r\n"));
  WriteScript(bin_.path(), "pkunzip",
              "PATH=/usr/bin:/bin\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                  (bin_ / "args").string() +
                  "\"\n"
                  "printf 'From the stand-in\\r\\n' > FILE_ID.DIZ\n");
  auto result = Run({"-odd-name.zip", "D.TXT"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // The script writes each argument on a line of its own, so a split or an extra argument would
  // show. The archive arrives under the plain name archive.zip, not under the caller's.
  EXPECT_EQ(ReadFile(bin_ / "args"), "archive.zip\nFILE_ID.DIZ\n");
  std::string desc = ReadFile(work_ / "D.TXT");
  // The upload's name has 13 characters and is filled up with one blank to the field's 14.
  EXPECT_EQ(desc.substr(0, 14), "-ODD-NAME.ZIP ");
  EXPECT_NE(desc.find(" From the stand-in\r\n"), std::string::npos);
}

TEST_F(RunTest, UploadedLinkIsNeverFollowed) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  TempDir secret_dir;
  WriteFile(secret_dir / "secret", "the board's password\r\n");
  fs::path staging = work_ / "staging";
  fs::create_directories(staging);
  fs::create_symlink(secret_dir / "secret", staging / "FILE_ID.DIZ");
  testing_support::ProcessOptions options;
  options.directory = staging;
  // The -y option makes zip store the link itself; without it the secret's text would be packed as
  // a regular file and the test would prove nothing.
  auto zipped = testing_support::RunProgram("/usr/bin/zip",
                                            {"-q", "-y", "../LINK.ZIP", "FILE_ID.DIZ"}, options);
  ASSERT_EQ(zipped.exit_status, 0);
  // Removes the link made for packing, so that one found after the run could only come from the
  // archive.
  fs::remove_all(staging);
  auto result = Run({"LINK.ZIP", "DESC.TXT"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.out.find("Compression Error!"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "DESC.TXT"));
  EXPECT_FALSE(fs::is_symlink(work_ / "FILE_ID.DIZ"));
  EXPECT_EQ(ReadFile(secret_dir / "secret"), "the board's password\r\n");
}

TEST_F(RunTest, LinkAlreadyStandingAsFileIdDizIsNeitherFollowedNorRemoved) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  MakeZip("DEMO.ZIP", kDemoMembers);
  TempDir outside;
  WriteFile(outside / "target", "untouched");
  // An archiver that wrote FILE_ID.DIZ straight into this directory could write through the link
  // into the outside file. The checks below want the target and the link unchanged, and the
  // description still taken from the archive.
  fs::create_symlink(outside / "target", work_ / "FILE_ID.DIZ");
  auto result = Run({"DEMO.ZIP", "DESC.TXT"});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(ReadFile(outside / "target"), "untouched");
  EXPECT_EQ(fs::read_symlink(work_ / "FILE_ID.DIZ"), outside / "target");
  EXPECT_NE(ReadFile(work_ / "DESC.TXT").find(" First line of the DIZ\r\n"), std::string::npos);
}

TEST_F(RunTest, KeepsTheFirstThirtyNonEmptyLines) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  std::string diz;
  for (int i = 1; i <= 40; ++i) diz += "line " + std::to_string(i) + "\r\n\r\n";
  MakeZip("MANY.ZIP", {{"FILE_ID.DIZ", diz, "2020-02-02"}});
  auto result = Run({"MANY.ZIP", "DESC.TXT"});
  EXPECT_EQ(result.exit_status, 0);
  auto lines = Lines(ReadFile(work_ / "DESC.TXT"));
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[29], kIndent + "| line 30\r");
}

TEST_F(RunTest, RealArjAndLzhArchivers) {
  UPDESC_SKIP_WITHOUT("arj", "lhasa");
  struct Case {
    std::string tool, archive, first_line, date_line;
  } cases[] = {
      {"arj", "DEMO.ARJ", "First line of the DIZ", "| 3 Files - New:03/15/94  Old:01/01/80"},
      {"lhasa", "DEMO.LZH", "LZH SAMPLE - stored by a level-0 header",
       "| 2 Files - New:07/04/95  Old:02/28/94"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    if (c.tool == "arj") {
      ASSERT_TRUE(testing_support::MakeArj(work_.path(), c.archive, kDemoMembers));
    } else {
      // lhasa only unpacks, so the LZH cannot be made here and comes from the test data.
      fs::copy_file(fs::path(UPDESC_SOURCE_DIR) / "tests/data/DEMO.LZH", work_ / c.archive);
    }
    auto result = Run({c.archive, "DESC.TXT", "/D"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    auto tail = Tail(result);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[0], c.date_line + " " + kSquare + " DIZ") << "no AV line for " << c.archive;
    auto desc = Lines(ReadFile(work_ / "DESC.TXT"));
    ASSERT_GE(desc.size(), 2u);
    // The header line's fields take up 33 bytes, after which the description's first line begins.
    // Lines splits at the line feed and leaves the carriage return on.
    EXPECT_EQ(desc[0].substr(33), c.first_line + "\r");
    EXPECT_EQ(desc.back(), kIndent + c.date_line + " \xFE DIZ\r");
    EXPECT_FALSE(fs::exists(work_ / "FILE_ID.DIZ"));
    // Both spellings are checked, as file names may differ by case alone here.
    EXPECT_FALSE(fs::exists(work_ / "file_id.diz"));
    fs::remove(work_ / "DESC.TXT");
  }
}

}  // namespace

namespace {

// The longest FILE_ID.DIZ line, a text behind its "| ", is written whole: after the header's
// fields and behind the 31 blanks of a further line, both longer than a text. One byte more
// ends the run before the old entry is touched.
TEST_F(RunTest, FileIdDizLinesUpToTheLimitAreWrittenAndLongerOnesEndTheRun) {
  // The text lands behind 33 bytes either way: the header's fields on the first line, or 31 blanks
  // and "| " on a further one. A line at the limit is thus 32,748 + 33 = 32,781 bytes long in the
  // file.
  const std::string longest(driver::kMaxDescriptionLineLength, 'a');
  ASSERT_EQ(longest.size(), 32748u);
  struct Case {
    std::string label, diz;
    bool written;
  };
  const std::vector<Case> cases = {
      {"first line at the limit", longest + "\r\n", true},
      {"further line at the limit", "First\r\n" + longest + "\r\n", true},
      {"first line one byte over", longest + "b\r\n", false},
      {"further line one byte over", "First\r\n" + longest + "b\r\n", false},
      {"a line no text can hold", std::string(40000, 'c') + "\r\n", false},
      // 32,705 bytes read, 60 blanks more once the cursor move is written as blanks.
      {"a line that grows past the limit", "\x1B[60C" + std::string(32700, 'd') + "\r\n", false},
  };
  const fs::path source = work_ / "DIZ.SRC";
  WriteScript(bin_.path(), "pkunzip", "/bin/cp '" + source.string() + "' FILE_ID.DIZ\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(source, c.diz);
    WriteFile(work_ / "LONG.ZIP", testing_support::ZipWithDiz(c.diz));
    WriteFile(work_ / "DESC.TXT", "the old entry\r\n");
    auto result = Run({"LONG.ZIP", "DESC.TXT", "/D"});
    const std::string desc = ReadFile(work_ / "DESC.TXT");
    if (c.written) {
      EXPECT_EQ(result.exit_status, 0) << result.err;
      const std::vector<std::string> lines = testing_support::Lines(desc);
      // The DIZ's own lines and the date line from /D: 2 + 1 = 3 when a line "First" comes before
      // the long one, otherwise 1 + 1 = 2.
      const std::size_t count = c.diz.starts_with("First") ? 3 : 2;
      EXPECT_EQ(lines.size(), count) << result.err;
      // Skips to the next row instead of indexing lines that are not there; an ASSERT would end
      // the test and leave the other rows untried.
      if (lines.size() != count) continue;
      const std::string first = lines[0].substr(0, lines[0].size() - 1);  // without its CR
      if (c.diz.starts_with("First")) {
        EXPECT_EQ(first.substr(33), "First");
        EXPECT_EQ(lines[1], std::string(31, ' ') + "| " + longest + "\r");
      } else {
        EXPECT_EQ(first.substr(0, 8), "LONG.ZIP");
        EXPECT_EQ(first.substr(33), longest);
      }
    } else {
      // The limit applies to the text as it would be written. In the last row 5 bytes of cursor
      // move become 60 blanks, so 32,705 bytes read grow to 32,760, which is 12 over.
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_TRUE(testing_support::IsErrorReport(LastLine(result), {support::kTextTooLong}));
      EXPECT_NE(result.err.find("a line of FILE_ID.DIZ in LONG.ZIP is longer than 32748 bytes"),
                std::string::npos)
          << result.err;
      EXPECT_EQ(desc, "the old entry\r\n");
    }
  }
}

}  // namespace
