// Hostile FILE_ID.DIZ members and archivers: a decompression bomb, an archiver that never ends,
// a password prompt with a terminal to ask on, descriptions far longer than a listing takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/errors.h"
#include "testing/deflate_bomb.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::DeflateBomb;
using testing_support::HeaderLineOf;
using testing_support::IsErrorReport;
using testing_support::kBombPeriod;
using testing_support::kDizZip;
using testing_support::kIndent;
using testing_support::kLongestMatch;
using testing_support::kOldEntry;
using testing_support::Lines;
using testing_support::ProcessEndsWithin;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ToolInstalled;
using testing_support::WriteFile;
using testing_support::ZipOf;
using FaultTest = testing_support::UpdescRunTest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

constexpr std::int64_t kChildFileLimit = 16 * 1024 * 1024;

TEST_F(FaultTest, DecompressionBombStopsAtTheChildFileLimit) {
  UPDESC_SKIP_WITHOUT("unzip");
  std::string line = "A line of a bomb that inflates to a gigabyte of description.";
  line.resize(kBombPeriod - 2, '.');
  line += "\r\n";
  const std::uint32_t copies = 1'000'000'000 / kLongestMatch;
  const std::string stream = DeflateBomb(line, copies);
  WriteFile(work_ / "BOMB.ZIP",
            ZipOf({{"FILE_ID.DIZ", stream, 8,
                    static_cast<std::uint32_t>(kBombPeriod + copies * kLongestMatch)}}));
  ASSERT_LT(fs::file_size(work_ / "BOMB.ZIP"), 4u * 1024 * 1024);
  // The fixture holds what it claims: more than the limit comes out of it.
  auto inflated =
      RunIn("/bin/sh", {"-c", "unzip -p BOMB.ZIP FILE_ID.DIZ | head -c 20000000 | wc -c"});
  ASSERT_EQ(std::stoll(inflated.out), 20000000) << inflated.err;
  // The real unzip, under the limits updesc sets; afterwards the size it managed is noted.
  StandIn("pkunzip", "unzip -qq -o \"$1\" FILE_ID.DIZ\nstat -c %s FILE_ID.DIZ > '" +
                         (bin_ / "extracted").string() + "'\n");

  // Time enough for the bound to fail before the run is killed.
  auto timed = Run({"BOMB.ZIP", "DESC.TXT"}, {.timeout_seconds = 120});
  EXPECT_EQ(timed.exit_status, 0) << timed.out << timed.err;
  EXPECT_LT(timed.seconds, 60);
  const std::int64_t extracted = std::stoll(ReadFile(bin_ / "extracted"));
  EXPECT_LE(extracted, kChildFileLimit);
  EXPECT_GT(extracted, kChildFileLimit / 2);
  const std::string text = line.substr(0, line.size() - 2);
  std::vector<std::string> expected = {HeaderLineOf("BOMB.ZIP", work_ / "BOMB.ZIP", text)};
  for (int i = 2; i <= 30; ++i) expected.push_back(kIndent + "| " + text);
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), Crlf(expected));
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"BOMB.ZIP", "DESC.TXT"}));
}

TEST_F(FaultTest, ArchiverThatNeverEndsIsStoppedWithItsChildren) {
  WriteFile(work_ / "DEMO.ZIP", kDizZip);
  const fs::path pids = bin_ / "pids";
  StandIn("pkunzip", "echo $$ > '" + pids.string() + "'\nsleep 1000 &\necho $! >> '" +
                         pids.string() + "'\nwait\n");
  auto timed = Run({"DEMO.ZIP", "DESC.TXT", "/D"}, {.environment = {"UPDESC_CHILD_TIMEOUT=2"}});
  EXPECT_EQ(timed.exit_status, 1);
  EXPECT_GE(timed.seconds, 1.5);
  EXPECT_LT(timed.seconds, 10);
  auto tail = Tail(timed);
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
            (std::vector<std::string>{"Compression Error!", "", "Exit Code = 1"}));
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DEMO.ZIP"}));
  for (const auto& pid : Lines(ReadFile(pids))) {
    SCOPED_TRACE("process " + pid);
    EXPECT_TRUE(ProcessEndsWithin(pid, std::chrono::seconds(5)));
  }
}

TEST_F(FaultTest, PasswordProtectedMemberNeverWaitsForAPrompt) {
  UPDESC_SKIP_WITHOUT("zip", "unzip", "script");
  if (RunIn("/usr/bin/env", {"script", "-qec", "true", "/dev/null"}).exit_status != 0) {
    GTEST_SKIP() << "script cannot open a pseudo-terminal here";
  }
  WriteFile(work_ / "FILE_ID.DIZ", "Secret description\r\n");
  ASSERT_EQ(
      RunIn("/usr/bin/env", {"zip", "-q", "-P", "secret", "LOCKED.ZIP", "FILE_ID.DIZ"}).exit_status,
      0);
  fs::remove(work_ / "FILE_ID.DIZ");
  // A terminal is there to ask on; the child's time limit stays at its full 300 seconds, so
  // only a run that never asks ends within 30 seconds. The test waits twice that.
  const std::string command = "'" + testing_support::UpdescBinary() + "' LOCKED.ZIP DESC.TXT";
  auto timed =
      RunIn("/usr/bin/env", {"script", "-qec", command, "/dev/null"}, {.timeout_seconds = 60});
  EXPECT_EQ(timed.exit_status, 1) << timed.out;
  EXPECT_LT(timed.seconds, 30);
  EXPECT_NE(timed.out.find("Compression Error!"), std::string::npos) << timed.out;
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"LOCKED.ZIP"}));
}

TEST_F(FaultTest, LongFileIdDizIsReadWithinBounds) {
  WriteFile(work_ / "DEMO.ZIP", kDizZip);
  std::string many_lines;
  for (int i = 1; i <= 100'000; ++i) many_lines += "Line " + std::to_string(i) + "\r\n";
  std::vector<std::string> first_thirty = {HeaderLineOf("DEMO.ZIP", work_ / "DEMO.ZIP", "Line 1")};
  for (int i = 2; i <= 30; ++i) first_thirty.push_back(kIndent + "| Line " + std::to_string(i));
  struct Case {
    std::string label;
    std::string diz;
    int status;  // a run that fails ends with the report of 15
    std::string description;
  } cases[] = {
      {"100,000 short lines", many_lines, 0, Crlf(first_thirty)},
      // The error ends the run while FILE_ID.DIZ is read; it goes with the private directory.
      {"one line of 100 kB", std::string(100'000, 'x') + "\r\n", 1, kOldEntry},
  };
  // Far more than the program needs, far less than holding the file's lines would take under
  // a sanitizer; without one, the limit is the address space.
  const bool limit_memory = !kSanitized && ToolInstalled("prlimit");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    StandInWritingDiz("pkunzip", c.diz);
    std::vector<std::string> arguments = {"DEMO.ZIP", "DESC.TXT"};
    ProcessResult timed;
    if (limit_memory) {
      arguments.insert(arguments.begin(), {"prlimit", "--as=" + std::to_string(16 * 1024 * 1024),
                                           "--", testing_support::UpdescBinary()});
      timed = RunIn("/usr/bin/env", arguments);
    } else {
      timed = Run(arguments);
    }
    EXPECT_EQ(timed.exit_status, c.status) << timed.out << timed.err;
    EXPECT_LT(timed.seconds, 10);
    if (c.status == 0) {
      EXPECT_EQ(LastLine(timed), "Exit Code = 0");
    } else {
      EXPECT_TRUE(IsErrorReport(LastLine(timed), {support::kTextTooLong}));
    }
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), c.description);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DEMO.ZIP", "DESC.TXT"}));
  }
}

}  // namespace
