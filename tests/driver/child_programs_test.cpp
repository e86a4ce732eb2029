// The archive's path as the archivers get it: absolute, so no name reads as an option, and
// through a link with a plain name where the name holds anything archivers may expand or rewrite.
#include "driver/child_programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/environment.h"
#include "testing/files.h"

namespace driver {
namespace {

namespace fs = std::filesystem;
using testing_support::NamesIn;
using testing_support::TempDir;
using testing_support::WriteFile;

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
