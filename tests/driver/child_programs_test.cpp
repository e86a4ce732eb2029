// What the archivers are held to (the environment they do not get, the limits), and the
// archive as they get it: through a link to the file the run holds open, so that no name reads
// as an option or a pattern and nothing put in the archive's place is read; without /proc,
// absolute, and through a link with a plain name where the name holds anything archivers may
// expand or rewrite.
#include "driver/child_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/posix/system_calls.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/process.h"

namespace driver {
namespace {

namespace fs = std::filesystem;
using testing_support::IdentityOf;
using testing_support::NamesIn;
using testing_support::ScopedEnvironmentVariable;
using testing_support::TempDir;
using testing_support::WriteFile;

// A fresh current directory and TMPDIR, and a stand-in program first on PATH.
struct WithStandIn {
  WithStandIn(const std::string& program, const std::string& body) {
    fs::create_directory(bin);
    fs::permissions(bin, fs::perms(0755));
    testing_support::WriteScript(bin, program, body);
  }

  const TempDir directory{true};
  const TempDir tmp;
  const ScopedEnvironmentVariable tmpdir{"TMPDIR", tmp.path().string()};
  const fs::path bin = directory / "bin";
  const ScopedEnvironmentVariable path{"PATH", bin.string() + ":/usr/bin:/bin"};
};

// The archiver sees neither the variables archivers take options from nor a file-size limit
// other than the archivers' own (in the 512-byte blocks of ulimit).
TEST(ArchiverLimits, WithheldVariablesAndTheFileLimitReachTheArchiver) {
  const WithStandIn stand_in("showenv", "env\nulimit -f\n");
  const ScopedEnvironmentVariable unzip("UNZIP", "-x"), unzipopt("UNZIPOPT", "-x"),
      arj("ARJ_SW", "-x"), kept("UNZIP_KEEP", "kept");
  WorkDirectory work;
  ASSERT_EQ(RunFirstAvailable({{"showenv", {}}}, "ENV.TXT", work), std::optional<std::size_t>(0));
  const std::vector<std::string> lines =
      testing_support::Lines(testing_support::ReadFile(work.Path() + "/ENV.TXT"));
  // Named here rather than taken from the program's table, so that a name left out of it fails.
  for (const std::string_view withheld : {"UNZIP", "UNZIPOPT", "ARJ_SW"}) {
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.starts_with(std::string(withheld) + "=")) << line;
    }
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "UNZIP_KEEP=kept"), lines.end());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::to_string(kArchiverFileLimit / 512));
}

TEST(ArchiverLimits, TheTimeLimitVariableMayOnlyShortenIt) {
  struct Case {
    std::optional<std::string> value;
    int seconds;
  } cases[] = {
      {std::nullopt, 300},
      {"5", 5},
      {"1", 1},
      {"299", 299},
      {"300", 300},
      {"301", 300},
      {"0", 300},
      {"-3", 300},
      {"abc", 300},
      {"5x", 300},
      {"", 300},
      {" 5", 300},
      {"99999999999999999999", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    const ScopedEnvironmentVariable variable(kTimeLimitVariable, c.value);
    EXPECT_EQ(ArchiverTimeLimit(), c.seconds);
    EXPECT_EQ(ArchiverLimits(0).max_seconds, c.seconds);
  }
}

// The processor time grows with the archive, all of which may precede the member in a solid
// archive, and never past the time limit, which the variable may shorten.
TEST(ArchiverLimits, ProcessorTimeGrowsWithTheArchiveUpToTheTimeLimit) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  struct Case {
    std::int64_t bytes;
    std::optional<std::string> variable;
    int seconds;
  } cases[] = {
      {0, std::nullopt, kArchiverCpuSeconds},
      {2000, std::nullopt, kArchiverCpuSeconds},
      {kArchiverCpuBytes, std::nullopt, kArchiverCpuSeconds + 1},
      {1024 * kMiB, std::nullopt, kArchiverCpuSeconds + static_cast<int>(1024 * kMiB / kArchiverCpuBytes)},
      {64 * 1024 * kMiB, std::nullopt, kArchiverTimeLimit},
      {1024 * kMiB, "20", 20},
      {0, "3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, " + c.variable.value_or("(unset)"));
    const ScopedEnvironmentVariable variable(kTimeLimitVariable, c.variable);
    EXPECT_EQ(ArchiverCpuLimit(c.bytes), c.seconds);
    EXPECT_EQ(ArchiverLimits(c.bytes).max_cpu_seconds, c.seconds);
  }
}

// The system calls of a system without /proc.
support::posix::SystemCalls WithoutProc() {
  support::posix::SystemCalls calls = support::posix::RealSystemCalls();
  calls.Stat = [](const char* path, struct stat* status) {
    if (std::string_view(path).starts_with("/proc/")) {
      errno = ENOENT;
      return -1;
    }
    return support::posix::RealSystemCalls().Stat(path, status);
  };
  return calls;
}

TEST(ArchiveArgument, ALinkToTheHeldArchiveOrWithoutProcTheAbsolutePath) {
  const TempDir directory(true);
  const TempDir tmp;
  const testing_support::ScopedEnvironmentVariable tmpdir("TMPDIR", tmp.path().string());
  fs::create_directory("up.load");
  fs::create_directory("up*");
  struct Case {
    std::string label;
    std::string given;  // the caller's spelling
    fs::path file;      // where the archive is, relative to the current directory
    std::string link;   // the plain name handed over instead, or empty for the path itself
  } cases[] = {
      {"a plain name", "DEMO.ZIP", "DEMO.ZIP", ""},
      {"in a directory", "up.load/DEMO.ZIP", "up.load/DEMO.ZIP", ""},
      {"a DOS path in another case", "UP.LOAD\\demo.zip", "up.load/DEMO.ZIP", ""},
      {"a leading dash", "-AV.ZIP", "-AV.ZIP", ""},
      {"digits and underscores", "GAME_1.2-B.ZIP", "GAME_1.2-B.ZIP", ""},
      // Whatever is not a letter, a digit, ".", "_", "-" or "/" may be taken apart or rewritten.
      {"blanks and shell characters", "a b;touch x|y&$(id)`id`>z.zip",
       "a b;touch x|y&$(id)`id`>z.zip", "archive.zip"},
      {"a backslash that is part of the name", "a\\b.ARJ", "a\\b.ARJ", "archive.ARJ"},
      {"a blank", "My Game.zip", "My Game.zip", "archive.zip"},
      {"a letter beyond ASCII", "caf\xC3\xA9.lzh", "caf\xC3\xA9.lzh", "archive.lzh"},
      {"a tilde and a plus", "~a+b.zip", "~a+b.zip", "archive.zip"},
      {"a star", "GAME*.ZIP", "GAME*.ZIP", "archive.ZIP"},
      {"a question mark", "A?.ZIP", "A?.ZIP", "archive.ZIP"},
      {"brackets", "[ab].arj", "[ab].arj", "archive.arj"},
      {"a closing bracket alone", "a].lzh", "a].lzh", "archive.lzh"},
      {"a dot only in the directory", "up.load/GAME*", "up.load/GAME*", "archive"},
      {"a star only in the directory", "up*/DEMO.ZIP", "up*/DEMO.ZIP", "archive.ZIP"},
  };
  for (const bool proc : {true, false}) {
    const support::posix::ScopedSystemCalls calls(proc ? support::posix::RealSystemCalls()
                                                       : WithoutProc());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label + (proc ? "" : ", without /proc"));
      WriteFile(c.file, "the upload");
      const std::string absolute = (fs::current_path() / c.file).string();
      // Through /proc every archive gets a link of its extension.
      const std::string plain = fs::path(c.link.empty() ? "archive" + fs::path(absolute).extension().string()
                                                        : c.link).string();
      std::string link;
      {
        WorkDirectory work;
        work.HoldArchive(c.given);
        const std::optional<support::FileIdentity> surveyed = IdentityOf(c.file);
        const std::optional<std::string> argument = ArchiveArgument(c.given, surveyed, work);
        ASSERT_TRUE(argument.has_value());
        if (!proc && c.link.empty()) {
          EXPECT_EQ(*argument, absolute);
          EXPECT_EQ(NamesIn(tmp.path()), std::set<std::string>()) << "no private directory needed";
          continue;
        }
        EXPECT_EQ(*argument, plain) << "relative to the directory the archiver works in";
        link = (fs::path(work.Path()) / plain).string();
        EXPECT_EQ(NamesIn(tmp.path()).size(), 1u);
        const std::string target = proc ? std::string(support::kHandedFileName) : absolute;
        EXPECT_EQ(fs::read_symlink(link), target);
        // The verifier and then the extractor ask for it, and a child may leave a file there.
        EXPECT_EQ(ArchiveArgument(c.given, surveyed, work), argument);
        fs::remove(link);
        WriteFile(link, "left by the child before");
        EXPECT_EQ(ArchiveArgument(c.given, surveyed, work), argument);
        EXPECT_EQ(fs::read_symlink(link), target);
      }
      // The link goes with the run's private directory; the archive stays.
      EXPECT_TRUE(NamesIn(tmp.path()).empty());
      EXPECT_EQ(testing_support::ReadFile(c.file), "the upload");
    }
  }
}

// What the archiver reads is the file the run held from before the survey read it: another put
// at the name after the hand-over is never opened (without /proc, where the archiver gets the
// name, it is what the archiver reads).
TEST(ArchiveArgument, TheArchiverReadsTheHeldFileAndNothingPutInItsPlaceAfterwards) {
  const WithStandIn stand_in("reader", "cat \"$1\"\n");
  WriteFile("UP.ZIP", "the surveyed upload");
  WorkDirectory work;
  work.HoldArchive("UP.ZIP");
  const std::optional<std::string> argument = ArchiveArgument("UP.ZIP", IdentityOf("UP.ZIP"), work);
  ASSERT_TRUE(argument.has_value());
  fs::rename("UP.ZIP", "MOVED.ZIP");
  WriteFile("UP.ZIP", "put in its place");
  ASSERT_EQ(RunFirstAvailable({{"reader", {*argument}}}, "READ.TXT", work),
            std::optional<std::size_t>(0));
  EXPECT_EQ(testing_support::ReadFile(work.Path() + "/READ.TXT"), "the surveyed upload");
}

// The archive is handed over only while it is the file the survey read and the name still leads
// to it: whatever stands there instead is refused at once, a FIFO without waiting for a writer,
// with or without /proc.
TEST(ArchiveArgument, AFileOtherThanTheSurveyedOneIsRefused) {
  const WithStandIn stand_in("reader", "cat \"$1\"\n");
  const std::string replaced = "updesc: UP.ZIP was replaced after it was read\n";
  const std::string not_regular = "updesc: UP.ZIP is not a regular file\n";
  using Step = std::function<void()>;
  const Step another_file = [] {
    WriteFile("OTHER.ZIP", "put in its place");
    fs::rename("OTHER.ZIP", "UP.ZIP");
  };
  const Step fifo = [] {
    ASSERT_EQ(mkfifo("FIFO", 0644), 0);
    fs::rename("FIFO", "UP.ZIP");
  };
  const Step link_to_fifo = [] {
    ASSERT_EQ(mkfifo("FIFO", 0644), 0);
    fs::remove("UP.ZIP");
    fs::create_symlink("FIFO", "UP.ZIP");
  };
  const Step directory = [] {
    fs::remove("UP.ZIP");
    fs::create_directory("UP.ZIP");
  };
  const Step removed = [] { fs::remove("UP.ZIP"); };
  const Step away = [] { fs::rename("UP.ZIP", "AWAY.ZIP"); };
  const Step back = [] { fs::rename("AWAY.ZIP", "UP.ZIP"); };
  const Step away_and_back = [&] {
    away();
    back();
  };
  const Step another_while_away = [&] {
    away();
    WriteFile("UP.ZIP", "surveyed in its place");
  };
  struct Case {
    std::string label;
    Step before_hold, before_survey, after_survey;
    std::string error;
  } cases[] = {
      {"the surveyed file", {}, {}, {}, ""},
      {"renamed away and back", {}, {}, away_and_back, ""},
      {"another file after the survey", {}, {}, another_file, replaced},
      {"a FIFO after the survey", {}, {}, fifo, not_regular},
      {"a link to a FIFO after the survey", {}, {}, link_to_fifo, not_regular},
      {"a directory after the survey", {}, {}, directory, not_regular},
      {"removed after the survey", {}, {}, removed, replaced},
      {"another file between the hold and the survey", {}, another_file, {}, replaced},
      // What the survey read is not what the archiver would read, though the name leads to it.
      {"another file surveyed, then the held one back", {}, another_while_away, back, replaced},
      {"a FIFO before the hold", fifo, {}, {}, not_regular},
  };
  for (const bool proc : {true, false}) {
    const support::posix::ScopedSystemCalls calls(proc ? support::posix::RealSystemCalls()
                                                       : WithoutProc());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label + (proc ? "" : ", without /proc"));
      fs::remove_all("UP.ZIP");
      fs::remove("FIFO");
      WriteFile("UP.ZIP", "the surveyed upload");
      WorkDirectory work;
      if (c.before_hold) c.before_hold();
      work.HoldArchive("UP.ZIP");
      if (c.before_survey) c.before_survey();
      const std::optional<support::FileIdentity> surveyed = IdentityOf("UP.ZIP");
      if (c.after_survey) c.after_survey();
      ::testing::internal::CaptureStderr();
      const std::optional<std::string> argument = ArchiveArgument("UP.ZIP", surveyed, work);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error);
      ASSERT_EQ(argument.has_value(), c.error.empty());
      if (!argument) continue;
      ASSERT_EQ(RunFirstAvailable({{"reader", {*argument}}}, "READ.TXT", work),
                std::optional<std::size_t>(0));
      EXPECT_EQ(testing_support::ReadFile(work.Path() + "/READ.TXT"), "the surveyed upload");
    }
  }
}

}  // namespace
}  // namespace driver
