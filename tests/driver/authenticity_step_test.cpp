// The authenticity step with stand-in verifiers first on PATH: the console line, the serial
// from the transcript's columns, the arguments the verifier gets, and where the transcript goes.
#include "driver/authenticity_step.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/zip_image.h"

namespace driver {
namespace {

namespace fs = std::filesystem;
using testing_support::NamesIn;
using testing_support::ReadFile;
using testing_support::ScopedEnvironmentVariable;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;
using testing_support::ZipExtraBlock;

// A ZIP of one entry with `extra` as its extra field.
std::string ZipWithExtraField(std::string_view extra) {
  return testing_support::ZipOf({{.name = "FILE.EXE", .extra = std::string(extra)}});
}

// The block number 7 is the mark the step looks for. The archive is otherwise like the one with an
// empty extra field, so a difference in outcome comes from the mark alone.
const std::string kMarkedZip = ZipWithExtraField(ZipExtraBlock(7));

// The bytes as a printf format of octal escapes: the stand-in needs no other program.
std::string OctalEscaped(std::string_view bytes) {
  std::string escaped;
  // The byte must be unsigned: a negative char would widen to a negative int and print as far more
  // than three octal digits. 1Ah becomes \032 and a single quote \047, so no byte of a transcript
  // can end the quoted string in the script.
  for (unsigned char byte : bytes) {
    char code[8];
    std::snprintf(code, sizeof code, "\\%03o", byte);
    escaped += code;
  }
  return escaped;
}

// A verification line: columns 1-30, the serial in 31-37, a byte left out, 39-72 identification.
std::string VerificationLine(std::string_view serial, char left_out, std::string_view ident) {
  std::string identification(ident);
  // Pads with blanks to 34 characters and would cut a longer text. With a serial of seven
  // characters the line is 30 + 7 + 1 + 34 = 72 long, which the expected serials rely on.
  identification.resize(34, ' ');
  return "  Authentic files Verified!   " + std::string(serial) + left_out + identification;
}

const std::string kLine72 = VerificationLine("1234567", 'X', "Sysop Software Inc");
// The identification has 18 characters, so 16 blanks fill its 34 columns. The step keeps these
// blanks in AvSerial and on the console, but AvLine is expected without them.
const std::string kSerial72 = "#1234567Sysop Software Inc" + std::string(16, ' ');
const std::string kLine72b = VerificationLine("7654321", '-', "Other Author, Inc.");
const std::string kSerial72b = "#7654321Other Author, Inc." + std::string(16, ' ');

// The test's own PATH, which the stand-ins go in front of.
std::string SystemPath() {
  const char* path = std::getenv("PATH");
  // PATH may be unset, and a std::string must not be built from a null pointer.
  return path != nullptr ? path : "/usr/bin:/bin";
}

class AuthenticityStepTest : public ::testing::Test {
 protected:
  AuthenticityStepTest() : work_(true) {}
  // This body runs before the members are destroyed, so files a failed test left open are closed
  // while the temporary directories still exist.
  ~AuthenticityStepTest() override { support::CloseAllFiles(); }

  // Takes the system's directories off PATH, so that a verifier installed on the machine cannot be
  // found and change the result.
  void UseOnlyStandIns() { path_.Set(bin_.path().string()); }

  // A stand-in `program` that records its arguments, one a line, and prints `transcript`.
  void StandIn(const std::string& program, std::string_view transcript) {
    // The arguments are written first, so their file shows that the program ran at all. The script
    // then copies the archive through its first argument while it runs, because the link it was
    // handed is gone once the step's private directory is removed.
    WriteScript(bin_.path(), program,
                "printf '%s\\n' \"$@\" > '" + ArgsFile(program).string() + "'\n" + "cat \"$1\" > '" +
                    ArgsFile(program).string() + ".read'\n" + "printf '" +
                    OctalEscaped(transcript) + "'\n");
  }
  // What the program read from the archive it was handed.
  std::string ReadBy(const std::string& program) const {
    return ReadFile(ArgsFile(program).string() + ".read");
  }
  fs::path ArgsFile(const std::string& program) const { return bin_ / (program + ".args"); }
  bool Ran(const std::string& program) const { return fs::exists(ArgsFile(program)); }
  std::string ArgumentsOf(const std::string& program) const {
    return Ran(program) ? ReadFile(ArgsFile(program)) : "(not run)";
  }

  // The path keeps the caller's spelling and the name is in upper case: demo.zip gives the path
  // demo.zip and the name DEMO.ZIP. The extension is .ZIP whatever the path, and a test of other
  // extensions overwrites it.
  RunState ZipState(bool want_av, const std::string& path = "demo.zip") {
    RunState state;
    state.ArchivePath = path;
    state.ArchiveName = path;
    for (char& c : state.ArchiveName) c = static_cast<char>(std::toupper(c));
    state.ExtensionText = ".ZIP";
    state.WantAvLine = want_av;
    return state;
  }

  // The step's console output. No file may stay open, the current directory stays as it was,
  // and the run's private directory is gone with the transcript in it.
  std::string Step(RunState& state) {
    // Taken before the step runs, to show afterwards that no transcript or other file was left in
    // the current directory.
    const std::set<std::string> before = NamesIn(".");
    std::string console;
    {
      support::ConsoleCapture capture(console);
      // Declared after the capture, so it is destroyed first and its cleanup still runs under the
      // capture. The checks below stand outside the block because the private directory is gone
      // only when the block ends.
      WorkDirectory work;
      // As the run's steps hold it and the survey reads it.
      work.HoldArchive(state.ArchivePath);
      state.SurveyedFile = testing_support::IdentityOf(state.ArchivePath);
      AuthenticityStep(state, work);
    }
    EXPECT_EQ(support::OpenFileCount(), 0);
    EXPECT_EQ(NamesIn("."), before);
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
    return console;
  }

  // The scripts and their records live apart from the current directory, or they would upset the
  // comparison of its names in Step. This member must also stay above path_, whose initializer
  // uses it.
  TempDir bin_;
  TempDir tmp_;
  TempDir work_;
  ScopedEnvironmentVariable path_{"PATH", bin_.path().string() + ":" + SystemPath()};
  // Sends the run's private directory into tmp_, which lets Step prove its removal by finding tmp_
  // empty.
  ScopedEnvironmentVariable tmpdir_{"TMPDIR", tmp_.path().string()};
};

TEST_F(AuthenticityStepTest, SerialFromTheLastVerificationLine) {
  struct Case {
    std::string label, transcript, serial, av_line;
  };
  // Exactly 30 characters long, so whatever a case adds starts in column 31, the first of the
  // serial. With "1234567X" added, the X falls in column 38 and is dropped.
  const std::string column30 = "ZIP: Authentic files Verified!";
  // In the lone LF case "x" and LF shift the line by two columns. Columns 31-37 then hold two
  // blanks and 12345, the 6 falls in the dropped column 38, and the identification starts with 7X,
  // which gives "#  123457XSysop Software Inc" and 14 blanks.
  const std::vector<Case> cases = {
      {"72-character line", "Testing: FILE.EXE OK\r\n" + kLine72 + "\r\n", kSerial72,
       "| -AV: #1234567Sysop Software Inc"},
      {"columns past 72 are dropped", kLine72 + "MORE\r\n", kSerial72,
       "| -AV: #1234567Sysop Software Inc"},
      {"line of 30 characters", column30 + "\r\n", "#", "| -AV: #"},
      {"line of 35 characters", column30 + "12345\r\n", "#12345", "| -AV: #12345"},
      {"line of 38 characters", column30 + "1234567X\r\n", "#1234567", "| -AV: #1234567"},
      {"two lines: the second counts", kLine72 + "\r\n" + kLine72b + "\r\nDone\r\n", kSerial72b,
       "| -AV: #7654321Other Author, Inc."},
      {"last line without line end", "Testing\r\n" + kLine72, kSerial72,
       "| -AV: #1234567Sysop Software Inc"},
      {"1Ah ends the data", kLine72 + "\r\n\x1A" + kLine72b + "\r\n", kSerial72,
       "| -AV: #1234567Sysop Software Inc"},
      // A lone LF is data: both lines are one, and the columns count from its start.
      {"LF is no line end", "x\n" + kLine72 + "\r\n",
       "#  123457XSysop Software Inc" + std::string(14, ' '),
       "| -AV: #  123457XSysop Software Inc"},
      {"no verification line", "Testing: FILE.EXE OK\r\n", "", "| -AV: "},
      {"verification text in other case", "  authentic files verified!   1234567 X\r\n", "",
       "| -AV: "},
      {"empty transcript", "", "", "| -AV: "},
  };
  // The expected serials count columns, so a line of another length would make the cases below
  // fail for a reason hard to see.
  ASSERT_EQ(kLine72.size(), 72u);
  WriteFile("demo.zip", kMarkedZip);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(ArgsFile("pkunzip"));
    StandIn("pkunzip", c.transcript);
    RunState state = ZipState(true);
    EXPECT_EQ(Step(state), "| -AV: " + c.serial + "\n");
    // The mark comes from the archive and not from the transcript, so it is set even where no
    // verification line was found and the serial stays empty.
    EXPECT_TRUE(state.AvMarked);
    EXPECT_EQ(state.AvSerial, c.serial);
    EXPECT_EQ(state.AvLine, c.av_line);
    EXPECT_EQ(ArgumentsOf("pkunzip"), "archive.zip\n-T\n");
    EXPECT_EQ(ReadBy("pkunzip"), kMarkedZip);
  }
}

TEST_F(AuthenticityStepTest, WithoutTheMarkAnEmptyLineAndNoVerification) {
  struct Case {
    std::string label, bytes;
  };
  // Only the first block counts, and its number must be 7 in both bytes. 0x0107 has 7 as its low
  // byte and 0x0700 as its high byte, so a test of a single byte would wrongly accept one of them.
  const std::vector<Case> cases = {
      {"no extra field", ZipWithExtraField("")},
      {"other block first", ZipWithExtraField(ZipExtraBlock(0x5455) + ZipExtraBlock(7))},
      {"7 in the low byte only", ZipWithExtraField(ZipExtraBlock(0x0107))},
      {"7 in the high byte", ZipWithExtraField(ZipExtraBlock(0x0700))},
      {"no end record", "PK\x03\x04 not a whole archive"},
      {"empty file", ""},
  };
  StandIn("pkunzip", kLine72 + "\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("demo.zip", c.bytes);
    RunState state = ZipState(true);
    EXPECT_EQ(Step(state), "\n");
    EXPECT_FALSE(state.AvMarked);
    EXPECT_EQ(state.AvSerial, "");
    EXPECT_EQ(state.AvLine, "");
    EXPECT_FALSE(Ran("pkunzip"));
  }
  SCOPED_TRACE("missing archive");
  fs::remove("demo.zip");
  RunState state = ZipState(true);
  EXPECT_EQ(Step(state), "\n");
  EXPECT_FALSE(state.AvMarked);
  // Looking for the mark must not create the archive it failed to find.
  EXPECT_FALSE(fs::exists("demo.zip"));
}

TEST_F(AuthenticityStepTest, MarkWithoutTheOptionCompletesTheLineAndRunsNothing) {
  WriteFile("demo.zip", kMarkedZip);
  StandIn("pkunzip", kLine72 + "\r\n");
  RunState state = ZipState(false);
  // Without the option the line has no colon and AvLine stays empty, unlike a verification that
  // found no serial, which gives "| -AV: ".
  EXPECT_EQ(Step(state), "| -AV\n");
  EXPECT_TRUE(state.AvMarked);
  EXPECT_EQ(state.AvSerial, "");
  EXPECT_EQ(state.AvLine, "");
  EXPECT_FALSE(Ran("pkunzip"));
}

TEST_F(AuthenticityStepTest, OnlyZipExactlyIsProbed) {
  WriteFile("demo.zip", kMarkedZip);
  StandIn("pkunzip", kLine72 + "\r\n");
  // The archive carries the mark in each case, so the extension alone decides. Lower case and a
  // trailing blank are refused too, and not even the empty line of an unmarked ZIP is printed.
  for (const std::string extension : {".ARJ", ".LZH", ".zip", ".ZIP "}) {
    SCOPED_TRACE("'" + extension + "'");
    RunState state = ZipState(true);
    state.ExtensionText = extension;
    EXPECT_EQ(Step(state), "");
    EXPECT_FALSE(state.AvMarked);
    EXPECT_EQ(state.AvLine, "");
    EXPECT_FALSE(Ran("pkunzip"));
  }
}

TEST_F(AuthenticityStepTest, ArchiveReachesTheVerifierAsOneArgument) {
  struct Case {
    std::string path, argument;
  };
  fs::create_directory("up");
  // Through a link of a plain name in the run's private directory, gone with it.
  const std::vector<Case> cases = {
      {"demo.zip", "archive.zip"},
      {"-AV.ZIP", "archive.ZIP"},
      {"up/demo.zip", "archive.zip"},
      {"a b;touch x|y&$(id)`id`>z.zip", "archive.zip"},
  };
  StandIn("pkunzip", kLine72 + "\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::remove(ArgsFile("pkunzip"));
    WriteFile(c.path, kMarkedZip);
    RunState state = ZipState(true, c.path);
    EXPECT_EQ(Step(state), "| -AV: " + kSerial72 + "\n");
    const std::string arguments = ArgumentsOf("pkunzip");
    // Cuts at the first line end, so "archive.zip\n-T\n" leaves "\n-T\n" and any further argument
    // would show. If the program did not run, "(not run)" has no line end and the comparison
    // fails.
    const std::string argument = arguments.substr(0, arguments.find('\n'));
    EXPECT_EQ(argument, c.argument);
    EXPECT_EQ(arguments.substr(argument.size()), "\n-T\n");
    EXPECT_EQ(ReadBy("pkunzip"), kMarkedZip);
  }
  // A shell given the last path as command text would have run touch x and opened z.zip for
  // output, so neither file may exist.
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("z.zip"));
}

TEST_F(AuthenticityStepTest, TheCallersSpellingNamesTheFile) {
  WriteFile("demo.zip", kMarkedZip);
  // Only the lower-case file has the mark. A step that opened the archive by the upper-case
  // ArchiveName would read this one and print an empty line. The two names need a file system that
  // tells case apart.
  WriteFile("DEMO.ZIP", ZipWithExtraField(""));
  StandIn("pkunzip", kLine72 + "\r\n");
  RunState state = ZipState(true, "demo.zip");
  EXPECT_EQ(Step(state), "| -AV: " + kSerial72 + "\n");
  EXPECT_EQ(ArgumentsOf("pkunzip"), "archive.zip\n-T\n");
  EXPECT_EQ(ReadBy("pkunzip"), kMarkedZip);
}

// Another run's transcript, or a link planted under its name, is neither read nor touched.
TEST_F(AuthenticityStepTest, TranscriptInTheCurrentDirectoryIsLeftAlone) {
  WriteFile("demo.zip", kMarkedZip);
  WriteFile("keep.txt", "the sysop's file\r\n");
  // A transcript written to this name in the current directory would go through the link and
  // overwrite keep.txt.
  fs::create_symlink("keep.txt", "AV.UPL");
  StandIn("pkunzip", kLine72 + "\r\n");
  RunState state = ZipState(true);
  EXPECT_EQ(Step(state), "| -AV: " + kSerial72 + "\n");
  EXPECT_EQ(ReadFile("keep.txt"), "the sysop's file\r\n");
  EXPECT_EQ(fs::read_symlink("AV.UPL"), "keep.txt");
}

// Info-ZIP's unzip never verifies, and testing a whole hostile archive costs minutes.
TEST_F(AuthenticityStepTest, UnzipIsNeverStartedAsTheVerifier) {
  UseOnlyStandIns();
  StandIn("unzip", kLine72 + "\r\n");
  WriteFile("demo.zip", kMarkedZip);
  RunState state = ZipState(true);
  ::testing::internal::CaptureStderr();
  const std::string console = Step(state);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  // The warning goes to stderr, so the console line is the same as for a verifier that reported no
  // serial.
  EXPECT_EQ(console, "| -AV: \n");
  EXPECT_FALSE(Ran("unzip")) << ArgumentsOf("unzip");
  EXPECT_EQ(state.AvSerial, "");
  EXPECT_EQ(state.AvLine, "| -AV: ");
  EXPECT_NE(warning.find("pkunzip"), std::string::npos) << warning;
  EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;
}

TEST_F(AuthenticityStepTest, NoVerifierAtAllLeavesTheSerialEmptyAndGoesOn) {
  UseOnlyStandIns();
  WriteFile("demo.zip", kMarkedZip);
  RunState state = ZipState(true);
  ::testing::internal::CaptureStderr();
  std::string console = Step(state);
  std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(console, "| -AV: \n");
  EXPECT_EQ(state.AvSerial, "");
  EXPECT_EQ(state.AvLine, "| -AV: ");
  // Has to be checked apart from the next line: in an empty string find returns npos, and size() -
  // 1 wraps around to the same value, so the one-line check would pass.
  EXPECT_FALSE(warning.empty());
  EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;
}

}  // namespace
}  // namespace driver
