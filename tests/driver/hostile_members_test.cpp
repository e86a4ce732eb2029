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
using testing_support::ZipWithDiz;
using HostileMembersTest = testing_support::UpdescRunTest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

constexpr std::int64_t kChildFileLimit = 16 * 1024 * 1024;

// A bomb whose header states its size is never extracted; one whose header states a small size
// is stopped at the child file limit, and what was written is not the member's text.
TEST_F(HostileMembersTest, DecompressionBombIsNeverRead) {
  UPDESC_SKIP_WITHOUT("unzip");
  std::string line = "A line of a bomb that inflates to a gigabyte of description.";
  line.resize(kBombPeriod - 2, '.');
  line += "\r\n";
  const std::uint32_t copies = 1'000'000'000 / kLongestMatch;
  const std::string stream = DeflateBomb(line, copies);
  const auto inflated_size = static_cast<std::uint32_t>(kBombPeriod + copies * kLongestMatch);
  // The real unzip, under the limits updesc sets; afterwards the size it managed is noted.
  const fs::path extracted = bin_ / "extracted";
  StandIn("pkunzip", "unzip -qq -o \"$1\" FILE_ID.DIZ\nstat -c %s FILE_ID.DIZ > '" +
                         extracted.string() + "'\n");
  struct Case {
    std::string label;
    std::uint32_t stated_size;
    bool extracted;
    std::string reason;
  } cases[] = {
      {"the header states its size", inflated_size, false, "not extracted"},
      {"the header states 30 lines", 30 * kBombPeriod, true, "holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(extracted);
    WriteFile(work_ / "BOMB.ZIP", ZipOf({{"FILE_ID.DIZ", stream, 8, c.stated_size}}));
    ASSERT_LT(fs::file_size(work_ / "BOMB.ZIP"), 4u * 1024 * 1024);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    // Time enough for the bound to fail before the run is killed.
    auto timed = Run({"BOMB.ZIP", "DESC.TXT"}, {.timeout_seconds = 120});
    EXPECT_EQ(timed.exit_status, 1) << timed.out << timed.err;
    EXPECT_LT(timed.seconds, 60);
    EXPECT_EQ(LastLine(timed), "Exit Code = 1");
    EXPECT_NE(timed.out.find("Compression Error!"), std::string::npos) << timed.out;
    EXPECT_NE(timed.err.find(c.reason), std::string::npos) << timed.err;
    EXPECT_EQ(fs::exists(extracted), c.extracted);
    if (c.extracted) {
      const std::int64_t size = std::stoll(ReadFile(extracted));
      EXPECT_LE(size, kChildFileLimit);
      EXPECT_GT(size, kChildFileLimit / 2);
    }
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"BOMB.ZIP", "DESC.TXT"}));
  }
  // The fixture holds what it claims: more than the limit comes out of it.
  auto inflated =
      RunIn("/bin/sh", {"-c", "unzip -p BOMB.ZIP FILE_ID.DIZ | head -c 20000000 | wc -c"});
  EXPECT_EQ(std::stoll(inflated.out), 20000000) << inflated.err;
}

TEST_F(HostileMembersTest, ArchiverThatNeverEndsIsStoppedWithItsChildren) {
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

TEST_F(HostileMembersTest, PasswordProtectedMemberNeverWaitsForAPrompt) {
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

TEST_F(HostileMembersTest, LongFileIdDizIsReadWithinBounds) {
  std::string many_lines;
  for (int i = 1; i <= 100'000; ++i) many_lines += "Line " + std::to_string(i) + "\r\n";
  struct Case {
    std::string label;
    std::string diz;
    int status;  // a run that fails ends with the report of 15
  } cases[] = {
      {"100,000 short lines", many_lines, 0},
      // The error ends the run while FILE_ID.DIZ is read; it goes with the private directory.
      {"one line of 100 kB", std::string(100'000, 'x') + "\r\n", 1},
  };
  // Far more than the program needs, far less than holding the file's lines would take under
  // a sanitizer; without one, the limit is the address space.
  const bool limit_memory = !kSanitized && ToolInstalled("prlimit");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    WriteFile(work_ / "DEMO.ZIP", ZipWithDiz(c.diz));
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
    std::vector<std::string> first_thirty = {
        HeaderLineOf("DEMO.ZIP", work_ / "DEMO.ZIP", "Line 1")};
    for (int i = 2; i <= 30; ++i) first_thirty.push_back(kIndent + "| Line " + std::to_string(i));
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), c.status == 0 ? Crlf(first_thirty) : kOldEntry);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DEMO.ZIP", "DESC.TXT"}));
  }
}

}  // namespace
