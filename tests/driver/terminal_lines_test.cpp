// What reaches the sysop's terminal, end to end: an uploaded name, an option word or an
// archiver's message with ESC, BEL, DEL and a C1 control in UTF-8 shows them as "_" in every
// line on standard error and on the console, and its other bytes, high ones included, as they
// are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::WriteFile;

// ESC [2J (a screen clear), BEL, DEL, é in UTF-8, é in code page 437, CSI in UTF-8.
const std::string kHostile = "N\x1B[2J\a\x7F\xC3\xA9\x82\xC2\x9B";
const std::string kShown = "N_[2J__\xC3\xA9\x82_";

// No byte that a terminal obeys: below 20h but LF, 7Fh, or C2h 80h-9Fh.
bool HoldsNoControl(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
    if (byte == 0xC2 && at + 1 < text.size() &&
        (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80) {
      return false;
    }
  }
  return true;
}

using TerminalLinesTest = testing_support::UpdescRunTest;

TEST_F(TerminalLinesTest, EveryStandardErrorLineShowsOutsideTextByTheRule) {
  WriteFile(work_ / (kHostile + "-TEXT.ZIP"), "no archive");
  WriteFile(work_ / (kHostile + "-TEXT.TAR"), "no archive");
  fs::create_directory(work_ / (kHostile + "-DIR.ZIP"));
  ASSERT_EQ(mkfifo((work_ / (kHostile + "-FIFO.7Z")).c_str(), 0600), 0);
  WriteFile(work_ / (kHostile + "-DIZ.ZIP"), testing_support::kDizZip);
  WriteFile(work_ / (kHostile + ".BBS"), "");
  // The archiver quotes what the uploader chose, and leaves nothing.
  StandIn("pkunzip",
          "printf 'pkunzip: \\033]0;owned\\007 \\177 \\302\\233 \\303\\251\\r\\n' >&2\n"
          "printf 'no line end' >&2\n");
  struct Case {
    std::string label;
    std::vector<std::string> arguments;
    std::vector<std::string> err;
    int status = 1;
  } cases[] = {
      {"not found",
       {kHostile + "-GONE.ZIP", "DESC.TXT"},
       {"updesc: cannot open the archive " + kShown + "-GONE.ZIP: No such file or directory"}},
      {"not an archive",
       {kHostile + "-TEXT.ZIP", "DESC.TXT"},
       {"updesc: " + kShown + "-TEXT.ZIP is not a ZIP archive"}},
      {"not an archive, with libarchive's reason",
       {kHostile + "-TEXT.TAR", "DESC.TXT"},
       {"updesc: " + kShown + "-TEXT.TAR is not a TAR archive: Unrecognized archive format"}},
      {"cannot open",
       {kHostile + "-DIR.ZIP", "DESC.TXT"},
       {"updesc: cannot open " + kShown + "-DIR.ZIP as a binary file: Is a directory"}},
      {"cannot read",
       {kHostile + "-FIFO.7Z", "DESC.TXT"},
       {"updesc: cannot read " + kShown + "-FIFO.7Z: not a regular file"}},
      {"the description file is the archive",
       {kHostile + "-DIZ.ZIP", kHostile + "-DIZ.ZIP"},
       {"updesc: the description file " + kShown + "-DIZ.ZIP is the archive " + kShown +
        "-DIZ.ZIP itself: nothing written"}},
      {"the archiver's own lines, before the run's",
       {kHostile + "-DIZ.ZIP", "DESC.TXT"},
       {"pkunzip: _]0;owned_ _ _ \xC3\xA9", "no line end",
        "updesc: pkunzip did not extract FILE_ID.DIZ"}},
      {"listing: not found, a directory, not a regular file, the listing itself",
       {"--listing", kHostile + ".BBS", kHostile + "-GONE.ZIP", kHostile + "-DIR.ZIP",
        kHostile + "-FIFO.7Z", kHostile + ".BBS"},
       {"updesc: " + kShown + "-GONE.ZIP: not found",
        "updesc: " + kShown + "-DIR.ZIP: is a directory: skipped",
        "updesc: " + kShown + "-FIFO.7Z: is not a regular file",
        "updesc: " + kShown + ".BBS: is the listing itself: skipped",
        "updesc: 2 files: 0 with a description, 0 without FILE_ID.DIZ, 2 with a problem"}},
      // The archiver's own lines are held back; the header line's name, upper-cased and cut,
      // is shown by the rule too.
      {"listing: not extracted",
       {"--listing", "LIST.TXT", kHostile + "-DIZ.ZIP"},
       {"updesc: " + kShown + "-DIZ.ZIP: pkunzip did not extract FILE_ID.DIZ",
        "updesc: " + kShown + "-DIZ.ZIP is listed as N_[2J__\xC3\xA9\x90_-D: boards that look "
        "the file up by that name will not find it",
        "updesc: 1 file: 0 with a description, 0 without FILE_ID.DIZ, 1 with a problem"}},
      {"listing: an unknown option",
       {"--listing", "LIST.TXT", "-" + kHostile},
       {"updesc: unknown option -" + kShown,
        "usage: updesc --listing LISTFILE [--update] [--verbose] [--jobs N] [--date=upload|file] "
        "[/D] [/U] [/AV] [/A:text] FILE..."},
       2},
      {"listing: an archive for the listing",
       {"--listing", kHostile + "-DIZ.ZIP", "X.ZIP"},
       {"updesc: " + kShown + "-DIZ.ZIP is named as an archive, not a listing: nothing written"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(Lines(result.err), c.err);
    EXPECT_TRUE(HoldsNoControl(result.err)) << result.err;
    EXPECT_TRUE(HoldsNoControl(result.out)) << result.out;
  }
}

// A PATH directory that others may write to is named as the rule shows it.
TEST_F(TerminalLinesTest, SkippedPathDirectoryIsShownByTheRule) {
  WriteFile(work_ / "DEMO.ZIP", testing_support::kDizZip);
  const fs::path open_bin = work_ / kHostile;
  fs::create_directory(open_bin);
  fs::permissions(open_bin, fs::perms::all);
  WriteFile(open_bin / "pkunzip", "#!/bin/sh\n");
  fs::permissions(open_bin / "pkunzip", fs::perms::owner_all);
  const auto result = Run({"DEMO.ZIP", "DESC.TXT"}, {.path = open_bin.string()});
  EXPECT_EQ(Lines(result.err).front(),
            "updesc: skipped " + (work_.path() / kShown).string() +
                "/pkunzip on PATH: " + (work_.path() / kShown).string() +
                ": users other than its owner may write to it");
  EXPECT_TRUE(HoldsNoControl(result.err)) << result.err;
}

// The console shows the program's texts in UTF-8, and a name in them by the rule.
TEST_F(TerminalLinesTest, RefusedTypeIsShownByTheRuleOnTheConsole) {
  const auto result = Run({"X.E\x1B[2J\a\x7FXE", "DESC.TXT"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(LastLine(result), "UnSupported Archive Type '.E_[2J__XE'!");
  EXPECT_TRUE(HoldsNoControl(result.out)) << result.out;
}

}  // namespace
