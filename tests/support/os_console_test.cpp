// The console (code page 437 shown as UTF-8), the run-time error report and the end of the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/cp437.h"
#include "support/end_of_run.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/text.h"
#include "testing/expect.h"
#include "testing/files.h"

namespace support {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

TEST(ConsoleTest, CodePage437BecomesUtf8) {
  struct Case {
    const char* label;
    // Both sides are std::string because the NUL case needs a length: a plain literal would stop
    // at the NUL and the case would compare two empty strings.
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"ASCII and control bytes unchanged", "Exit Code = 0\r\n\x1A\t", "Exit Code = 0\r\n\x1A\t"},
      {"FEh is a black square", " \xFE DIZ", " \xE2\x96\xA0 DIZ"},
      {"80h", "\x80", "\xC3\x87"},
      {"9Eh peseta", "\x9E", "\xE2\x82\xA7"},
      {"B3h box line", "\xB3", "\xE2\x94\x82"},
      {"E1h sharp s", "\xE1", "\xC3\x9F"},
      {"FFh no-break space", "\xFF", "\xC2\xA0"},
      {"NUL", std::string(1, '\0'), std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf8FromCp437(c.cp437), c.utf8);
  }
}

// Decodes one UTF-8 character of two or three bytes; 0 when it is not one.
unsigned DecodeOne(const std::string& utf8) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  // Every byte after the first must have the form 10xxxxxx. An empty or one-byte string skips this
  // loop, matches neither length below and so gives 0.
  for (std::size_t i = 1; i < utf8.size(); ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  if (utf8.size() == 2 && (byte(0) & 0xE0) == 0xC0) {
    // Five bits come from the lead byte and six from the next: C3 87 gives 03h << 6 = C0h, or 07h
    // = C7h.
    return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
  }
  if (utf8.size() == 3 && (byte(0) & 0xF0) == 0xE0) {
    // Four bits, then six and six: E2 96 A0 gives 2000h, 580h and 20h, together 25A0h.
    return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
  }
  return 0;
}

TEST(ConsoleTest, EveryHighByteIsItsOwnPrintableCharacter) {
  std::set<unsigned> seen;
  // The counter is an int because a one-byte counter could not pass FFh and the loop would not
  // end.
  for (int code = 0x80; code <= 0xFF; ++code) {
    SCOPED_TRACE(code);
    // A result that is not one character of two or three bytes decodes to 0 and fails the lower
    // bound below.
    const unsigned character = DecodeOne(Utf8FromCp437(std::string(1, static_cast<char>(code))));
    EXPECT_GE(character, 0xA0u);  // no C1 control characters
    seen.insert(character);
  }
  // The set drops duplicates, so 128 entries for the 128 codes 80h to FFh mean that no two bytes
  // share a character.
  EXPECT_EQ(seen.size(), 128u);
}

TEST(ConsoleTest, CaptureKeepsTheCodePageBytes) {
  std::string outer;
  {
    ConsoleCapture capture(outer);
    // A capture gets the raw code page byte FEh; the UTF-8 form E2 96 A0 appears only on real
    // standard output.
    ConsoleWrite("a\xFE");
    ConsoleWrite("");
    ConsoleLine("z");
    {
      std::string inner;
      // The inner capture takes the output while it lives. When its block ends the outer one takes
      // over again, which the empty ConsoleLine() after it shows.
      ConsoleCapture nested(inner);
      ConsoleLine("inner");
      // Checked while the capture is still alive, so the text has to arrive with the call and not
      // when the capture is destroyed.
      EXPECT_EQ(inner, "inner\n");
    }
    ConsoleLine();
  }
  // The pieces are "a\xFE", nothing, "z\n" and the lone "\n"; no part of "inner" may appear here.
  EXPECT_EQ(outer, "a\xFEz\n\n");
}

TEST(ConsoleTest, ErrorReportStartsOnAFreshLine) {
  struct Case {
    const char* label;
    const char* before;
    // True writes the text without a line end, so the report has to supply one before "Error";
    // after a finished line it must not add a blank one.
    bool line_open;
    RunTimeError error;
    std::string shown;
  } cases[] = {
      {"after a whole line", "done", false, RunTimeError(kFileNotFound, Place::kOpenFile),
       "done\nError 53 at pgm-ctr: 200\n"},
      {"after part of a line", "partial", true, RunTimeError(kInvalidArgument, Place::kRun, "why"),
       "partial\nError 5 at pgm-ctr: 300\n"},
      {"nothing before", "", false, RunTimeError(kTextTooLong, Place::kOpenFile),
       "Error 15 at pgm-ctr: 200\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string shown;
    {
      ConsoleCapture capture(shown);
      if (c.line_open) {
        ConsoleWrite(c.before);
      } else if (*c.before != '\0') {
        // Skipped for empty text, since ConsoleLine("") would itself write a line end and the case
        // would no longer start with nothing before it.
        ConsoleLine(c.before);
      }
      ReportRunTimeError(c.error);
    }
    // The detail "why" is missing from the expected text because only the error number and place
    // go to the console.
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(ConsoleTest, ErrorDetailGoesToStandardErrorAndTheStatusIsTheLowByte) {
  // EXPECT_EXIT runs its statement in a child process, so EndRun can end that process without
  // ending the tests. 0x101 keeps only its low byte, 1.
  EXPECT_EXIT(
      {
        ReportRunTimeError(RunTimeError(kPathFileAccessError, Place::kOpenFile,
                                        "cannot open DESC.TXT for output: Permission denied"));
        EndRun(0x101);
      },
      ::testing::ExitedWithCode(1), "updesc: cannot open DESC.TXT for output: Permission denied\n");
  // The low byte of 0x100 is 0, so a nonzero argument can still end as success.
  EXPECT_EXIT(EndRun(0x100), ::testing::ExitedWithCode(0), "");
}

TEST(ConsoleTest, StandardOutputShowsUtf8WhenTheRunEnds) {
  TempDir directory(false);
  const std::string path = (directory / "stdout.txt").string();
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::exit(2);
        ConsoleWrite("12 Files \xFE");
        ConsoleLine(" DIZ");
        ConsoleWrite("no line end");
        EndRun(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child has ended by now, so everything it buffered is in the file. FEh has become three
  // bytes, and the unfinished last line gets no line end.
  EXPECT_EQ(ReadFile(path), "12 Files \xE2\x96\xA0 DIZ\nno line end");
}

// The console of a run whose standard output nobody reads any more: the first flush raises the
// write error, and the report goes to standard error; a run that sees it only at its end ends
// with status 1 all the same.
TEST(ConsoleTest, StandardOutputNobodyReadsEndsTheRunAsAWriteError) {
  // Leaves standard output as a pipe with no read end, so writing to it fails with "Broken pipe".
  // CatchEndSignals() comes first because SIGPIPE by default kills the process at such a write,
  // before any report.
  const auto reader_gone = [] {
    CatchEndSignals();
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(2);
    close(ends[0]);
  };
  const std::string report =
      "Error 57 at pgm-ctr: 202\nupdesc: cannot write to standard output: Broken pipe\n";
  // The text is still buffered when EndRun(0) starts; the failed write at the end turns the
  // requested status 0 into 1.
  EXPECT_EXIT(
      {
        reader_gone();
        ConsoleLine("Exit Code = 0");
        EndRun(0);
      },
      ::testing::ExitedWithCode(1), report);
  // Here the flush raises the error and the body reports it. The pattern is anchored at both ends,
  // so EndRun(1) must not report the same failure a second time. Status 3 would mean that the
  // flush raised nothing.
  EXPECT_EXIT(
      {
        reader_gone();
        ConsoleLine("banner");
        const auto error = testing_support::RunTimeErrorOf([] { ConsoleFlush(); });
        if (!error) std::_Exit(3);
        ReportRunTimeError(*error);
        EndRun(1);
      },
      ::testing::ExitedWithCode(1), "^" + report + "$");
}

// Whatever the body of the program lets out ends the run with the report and status 1, after
// the stack has unwound.
TEST(ConsoleTest, WhatTheProgramLetsOutEndsTheRunAsARunTimeError) {
  struct Unwound {
    // Goes straight to stderr, which is not fully buffered, so its place in the output shows when
    // the destructor ran.
    ~Unwound() { std::fputs("unwound\n", stderr); }
  };
  struct Case {
    const char* label;
    std::function<void()> raise;
    std::string report;
  } cases[] = {
      {"a run-time error", [] { throw RunTimeError(kFileNotFound, Place::kOpenFile, "no X"); },
       "Error 53 at pgm-ctr: 200\nupdesc: no X\n"},
      {"no memory", [] { throw std::bad_alloc(); },
       "Error 7 at pgm-ctr: 300\nupdesc: out of memory\n"},
      {"a standard exception", [] { throw std::out_of_range("vector::at"); },
       "Error 51 at pgm-ctr: 300\nupdesc: internal error: vector::at\n"},
      {"anything else", [] { throw 3; }, "Error 51 at pgm-ctr: 300\nupdesc: internal error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // "unwound" has to come before the report: the exception must have left the body, destroying
    // its locals, before the error is written.
    EXPECT_EXIT(
        {
          // The console report joins the detail on standard error, where the test sees it.
          dup2(STDERR_FILENO, STDOUT_FILENO);
          RunToEnd([&] {
            const Unwound held;
            c.raise();
            // Not reached, as each case throws; it gives the body its int result. The expected
            // status 1 comes from RunToEnd.
            return 0;
          });
        },
        ::testing::ExitedWithCode(1), "^unwound\n" + c.report + "$");
  }
}

}  // namespace
}  // namespace support
