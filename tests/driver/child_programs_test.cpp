// What the archivers are held to (the environment they do not get, the limits), and the
// archive's path as they get it: absolute, so no name reads as an option, and through a link
// with a plain name where the name holds anything archivers may expand or rewrite.
#include "driver/child_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/environment.h"
#include "testing/files.h"
#include "testing/process.h"

namespace driver {
namespace {

namespace fs = std::filesystem;
using testing_support::NamesIn;
using testing_support::ScopedEnvironmentVariable;
using testing_support::TempDir;
using testing_support::WriteFile;

// The archiver sees neither the variables archivers take options from nor a file-size limit
// other than the archivers' own (in the 512-byte blocks of ulimit).
TEST(ArchiverLimits, WithheldVariablesAndTheFileLimitReachTheArchiver) {
  const TempDir directory(true);
  const TempDir tmp;
  const ScopedEnvironmentVariable tmpdir("TMPDIR", tmp.path().string());
  const fs::path bin = directory / "bin";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms(0755));
  testing_support::WriteScript(bin, "showenv", "env\nulimit -f\n");
  const ScopedEnvironmentVariable path("PATH", bin.string() + ":/usr/bin:/bin");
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
    EXPECT_EQ(ArchiverLimits().max_seconds, c.seconds);
  }
}

TEST(ArchiveArgument, AbsolutePathOrAPlainLinkToIt) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(c.file, "the upload");
    const std::string absolute = (fs::current_path() / c.file).string();
    std::string argument;
    {
      WorkDirectory work;
      argument = ArchiveArgument(c.given, work);
      if (c.link.empty()) {
        EXPECT_EQ(argument, absolute);
        EXPECT_EQ(NamesIn(tmp.path()), std::set<std::string>()) << "no private directory needed";
        continue;
      }
      EXPECT_EQ(fs::path(argument).filename(), c.link);
      EXPECT_EQ(fs::path(argument).parent_path(), fs::path(work.Path()));
      EXPECT_EQ(fs::path(work.Path()).parent_path(), tmp.path());
      EXPECT_EQ(fs::read_symlink(argument), absolute);
      // The verifier and then the extractor ask for it, and a child may leave a file there.
      EXPECT_EQ(ArchiveArgument(c.given, work), argument);
      fs::remove(argument);
      WriteFile(argument, "left by the child before");
      EXPECT_EQ(ArchiveArgument(c.given, work), argument);
      EXPECT_EQ(fs::read_symlink(argument), absolute);
    }
    // The link goes with the run's private directory; the archive stays.
    EXPECT_FALSE(fs::exists(fs::symlink_status(argument)));
    EXPECT_EQ(testing_support::ReadFile(c.file), "the upload");
  }
}

}  // namespace
}  // namespace driver
