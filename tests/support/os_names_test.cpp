// DOS names on a POSIX file system: the case-insensitive mapping, wildcard search and
// deletion, entries that are links, whether two names are one file, fresh files and private
// directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/children.h"
#include "support/errors.h"
#include "support/names.h"
#include "support/posix/system_calls.h"
#include "support/text.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::ExpectRunTimeError;
using testing_support::NamesIn;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(HostPathTest, MatchesEachComponentWhateverItsCase) {
  // The relative names in this test and the absolute case at the end of the table both refer to
  // this directory.
  TempDir directory(true);
  WriteFile("readme.txt", "");
  WriteFile("Mixed.Txt", "");
  // Two names that differ only in case can stand side by side here. A request for dup.txt equals
  // neither, and as U (55h) sorts before u (75h) it must give DUP.txt.
  WriteFile("Dup.TXT", "");
  WriteFile("DUP.txt", "");
  // Bytes 84h and 8Eh must match as one letter in two cases, so the mapping has to reach beyond
  // ASCII. The name is not valid UTF-8, so it has to be handled as plain bytes.
  WriteFile("\x84nd.txt", "");
  fs::create_directory("sub");
  WriteFile("sub/inner.dat", "");
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"README.TXT", "readme.txt"},
      {"readme.txt", "readme.txt"},
      {"mixed.txt", "Mixed.Txt"},
      {"Dup.TXT", "Dup.TXT"},  // an exact match wins
      {"DUP.txt", "DUP.txt"},
      {"dup.txt", "DUP.txt"},  // else the first in byte order
      {"\x8END.TXT", "\x84nd.txt"},
      {"SUB\\INNER.DAT", "sub/inner.dat"},
      {"SUB/", "sub/"},
      {".\\SUB\\..\\README.TXT", "./sub/../readme.txt"},
      {"NEW.TXT", "NEW.TXT"},  // a new file keeps the caller's spelling
      {"SUB\\New.Txt", "sub/New.Txt"},
      {"NODIR\\README.TXT", "NODIR/README.TXT"},
      {"", ""},
      {(directory.path() / "README.TXT").string(), (directory.path() / "readme.txt").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A component that matches nothing ends the lookup: NODIR\README.TXT only has its separator
    // changed, although a readme.txt stands in the directory above.
    EXPECT_EQ(HostPath(c.name), c.path);
  }
}

class DirectorySearchTest : public ::testing::Test {
 protected:
  // Upper and lower case are mixed so that byte order shows: A.TXT (41h) comes before b.txt (62h),
  // and in sub Z.TXT (5Ah) comes before y.txt (79h).
  DirectorySearchTest() {
    WriteFile("b.txt", "b");
    WriteFile("A.TXT", "a");
    WriteFile("c.dat", "c");
    fs::create_directory("d.txt");
    // The target's own name does not match *.TXT, so a deletion that reached c.dat could only have
    // gone through this link.
    fs::create_symlink("c.dat", "e.txt");
    fs::create_symlink("gone", "f.txt");
    fs::create_directory("sub");
    WriteFile("sub/y.txt", "y");
    WriteFile("sub/Z.TXT", "z");
    fs::create_directory("empty");
  }

  // Members are initialised before the constructor's body runs, so the entries made there already
  // land in this directory.
  TempDir directory_{true};
};

TEST_F(DirectorySearchTest, FindsTheFirstMatchInByteOrder) {
  // An empty found means no match. Names come back without their directory part, and a pattern
  // that ends in a separator asks for the first entry of that directory.
  struct Case {
    const char* pattern;
    int attribute;
    const char* found;
  } cases[] = {
      {"*.TXT", kOrdinaryFiles, "A.TXT"},
      {"B.TXT", kOrdinaryFiles, "b.txt"},
      {"*.*", kOrdinaryFiles, "A.TXT"},
      {"D.TXT", kOrdinaryFiles, ""},  // a directory
      {"D.TXT", kWithDirectories, "d.txt"},
      {"S*", kOrdinaryFiles, ""},
      {"S*", kWithDirectories, "sub"},
      {"E.TXT", kOrdinaryFiles, "e.txt"},  // a link to a regular file
      {"F.TXT", kOrdinaryFiles, ""},       // a dangling link
      {"NONE.TXT", kOrdinaryFiles, ""},
      {"SUB\\", kOrdinaryFiles, "Z.TXT"},
      {"sub/Y.*", kOrdinaryFiles, "y.txt"},
      {"EMPTY\\", kWithDirectories, ""},  // "." and ".." are not entries
      {"b.txt", kOrdinaryFiles, "b.txt"},
      {"d.txt", kOrdinaryFiles, ""},
      {"d.txt", kWithDirectories, "d.txt"},
      {"e.txt", kOrdinaryFiles, "e.txt"},
      {"f.txt", kOrdinaryFiles, ""},
      {".", kWithDirectories, ""},
      {"..", kWithDirectories, ""},
      {"sub/", kWithDirectories, "Z.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FindFirstName(c.pattern, c.attribute), c.found);
    // Both functions must agree on every row. The rows spelled exactly as the entry stands matter
    // most, since NameFound can answer those without a search and must still refuse the directory
    // d.txt when only ordinary files are asked for.
    EXPECT_EQ(NameFound(c.pattern, c.attribute), *c.found != '\0');
  }
}

// Kept at namespace scope because the lambda that stands in for the system call captures nothing.
int directory_reads = 0;

// An upload directory may hold thousands of files: a name spelled as it stands is not looked
// for among them.
TEST_F(DirectorySearchTest, NameThatStandsAsGivenIsFoundWithoutReadingItsDirectory) {
  // Counts each read and passes it on to the real call, so searches still work while this object
  // lives.
  const posix::ScopedSystemCall counted(&posix::SystemCalls::ReadDirectory, [](DIR* directory) {
    ++directory_reads;
    return posix::RealSystemCalls().ReadDirectory(directory);
  });
  directory_reads = 0;
  EXPECT_TRUE(NameFound("b.txt", kOrdinaryFiles));
  EXPECT_TRUE(NameFound("sub/y.txt", kOrdinaryFiles));
  EXPECT_EQ(directory_reads, 0);
  // The counter-check: B.TXT does not stand as spelled, so the directory has to be read. Without
  // it, a counter that was never reached would also give the zero above.
  EXPECT_TRUE(NameFound("B.TXT", kOrdinaryFiles));
  EXPECT_GT(directory_reads, 0);
}

TEST_F(DirectorySearchTest, MissingDirectoryPartRaises76) {
  // The last pattern uses a regular file as its directory part, which counts as a missing path
  // too. A missing name in a directory that exists is no error for the two search functions, only
  // an empty or false result.
  for (const char* pattern : {"NODIR\\*.*", "NODIR/A.TXT", "B.TXT\\*.*"}) {
    SCOPED_TRACE(pattern);
    ExpectRunTimeError(kPathNotFound, [&] { FindFirstName(pattern, kOrdinaryFiles); });
    ExpectRunTimeError(kPathNotFound, [&] { NameFound(pattern, kOrdinaryFiles); });
    ExpectRunTimeError(kPathNotFound, [&] { DeleteFiles(pattern); });
  }
}

TEST_F(DirectorySearchTest, DeletesMatchingRegularFilesOnly) {
  // An empty pattern is refused, unlike "SUB\\" further down, whose empty name part stands for the
  // files of that directory.
  ExpectRunTimeError(kInvalidArgument, [] { DeleteFiles(""); });
  ExpectRunTimeError(kFileNotFound, [] { DeleteFiles("NONE.*"); });
  DeleteFiles("*.TXT");
  // The link e.txt goes, its target stays; the directory and the dangling link are no files.
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"c.dat", "d.txt", "empty", "f.txt", "sub"}));
  EXPECT_EQ(ReadFile("c.dat"), "c");
  // d.txt and f.txt still match by name, yet the call raises as if nothing did, because neither
  // counts as a file.
  ExpectRunTimeError(kFileNotFound, [] { DeleteFiles("*.TXT"); });
  DeleteFiles("SUB\\");
  EXPECT_TRUE(NamesIn("sub").empty());
}

TEST(EntryTest, KindsAndRemovalNeverFollowLinks) {
  TempDir directory(true);
  WriteFile("file.txt", "keep");
  fs::create_directory("dir");
  fs::create_directory("full");
  WriteFile("full/inside.txt", "inside");
  fs::create_symlink("file.txt", "link");
  fs::create_symlink("gone", "dangling");
  struct Case {
    const char* name;
    EntryKind kind;
  } kinds[] = {
      {"FILE.TXT", EntryKind::kRegular},  {"DIR", EntryKind::kDirectory},
      {"LINK", EntryKind::kSymbolicLink}, {"DANGLING", EntryKind::kSymbolicLink},
      {"NONE", EntryKind::kMissing},      {"FULL\\INSIDE.TXT", EntryKind::kRegular},
      {"/dev/null", EntryKind::kOther},
  };
  for (const Case& c : kinds) {
    SCOPED_TRACE(c.name);
    // KindOf applies the case rules to the name but reports the link itself, so LINK is a symbolic
    // link although it leads to a regular file.
    EXPECT_EQ(KindOf(c.name), c.kind);
  }
  // DIR is empty and goes, FULL holds a file and stays, and NONE does not exist. None of these may
  // raise, since an exception here would fail the test.
  for (const char* name : {"LINK", "DANGLING", "DIR", "FULL", "NONE"}) RemoveEntry(name);
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"file.txt", "full"}));
  EXPECT_EQ(ReadFile("file.txt"), "keep");
  EXPECT_EQ(ReadFile("full/inside.txt"), "inside");
  RemoveEntry("File.Txt");
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"full"}));
}

// One file under any spelling the name rules give it and through links; a file of the same name
// elsewhere, or a copy, is another.
TEST(SameFileTest, SameDeviceAndInodeAfterTheNameRulesAndLinks) {
  TempDir directory(true);
  fs::create_directory("up");
  // This file and the next share both base name and content, so comparing either would wrongly
  // call them one file.
  WriteFile("up/DEMO.ZIP", "upload");
  WriteFile("DEMO.ZIP", "upload");
  // A star is a legal character in a POSIX name. Taken as a wildcard, a*.zip would also match
  // ab.zip, so SameFile and Exists must read it literally.
  WriteFile("a*.zip", "starred");
  WriteFile("ab.zip", "plain");
  fs::create_symlink("up/DEMO.ZIP", "link.txt");
  fs::create_symlink("link.txt", "chain.txt");
  fs::create_symlink("gone.zip", "dangling.zip");
  // A hard link has no target to follow; only the device and inode numbers show that it is the
  // same file.
  fs::create_hard_link("up/DEMO.ZIP", "hard.txt");
  struct Case {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"up/DEMO.ZIP", "up/DEMO.ZIP", true},
      {"UP/demo.zip", "up/DEMO.ZIP", true},
      {"up\\Demo.Zip", "UP/DEMO.ZIP", true},
      {"LINK.TXT", "up/demo.zip", true},
      {"chain.txt", "up/DEMO.ZIP", true},
      {"hard.txt", "up/DEMO.ZIP", true},
      {"./up/../up/DEMO.ZIP", "up/DEMO.ZIP", true},
      {"DEMO.ZIP", "up/DEMO.ZIP", false},
      {"a*.zip", "ab.zip", false},
      {"dangling.zip", "dangling.zip", false},
      {"NONE.ZIP", "NONE.ZIP", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    // Two names with no file behind them are never the same file, even when spelled alike, as the
    // dangling, missing and empty rows show.
    EXPECT_EQ(SameFile(c.first, c.second), c.same);
    // The answer must not depend on the order of the arguments.
    EXPECT_EQ(SameFile(c.second, c.first), c.same);
  }
  struct Exists {
    const char* name;
    bool exists;
  } names[] = {{"up/demo.zip", true}, {"UP\\DEMO.ZIP", true}, {"CHAIN.TXT", true},
               {"up", true},          {"A*.ZIP", true},         {"a?.zip", false},
               {"DANGLING.ZIP", false}, {"NONE.ZIP", false},    {"", false}};
  for (const Exists& c : names) {
    SCOPED_TRACE(c.name);
    // Qualified because the local struct Exists hides the function of that name.
    EXPECT_EQ(support::Exists(c.name), c.exists);
  }
}

TEST(FreshFileTest, ReplacesAnyEntryOfTheNameWithoutFollowingIt) {
  TempDir directory(true);
  WriteFile("target.txt", "keep");
  fs::create_symlink("target.txt", "av.upl");
  // Opening through the link would empty target.txt. The link has to be removed first, and the new
  // file takes its spelling, av.upl, not the caller's.
  CreateFreshFile("AV.UPL");
  EXPECT_EQ(KindOf("av.upl"), EntryKind::kRegular);
  EXPECT_EQ(ReadFile("av.upl"), "");
  EXPECT_EQ(ReadFile("target.txt"), "keep");
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"av.upl", "target.txt"}));

  WriteFile("old.txt", "old");
  CreateFreshFile("OLD.TXT");
  EXPECT_EQ(ReadFile("old.txt"), "");
  CreateFreshFile("New.Txt");
  EXPECT_EQ(KindOf("New.Txt"), EntryKind::kRegular);

  fs::create_directory("dir");
  // A directory is the one kind of entry tried here that is not replaced: the call raises and must
  // not remove it.
  ExpectRunTimeError(kPathFileAccessError, [] { CreateFreshFile("DIR"); });
  ExpectRunTimeError(kPathNotFound, [] { CreateFreshFile("NODIR/X"); });
}

TEST(PrivateDirectoryTest, MadeUnderTmpdirAndRemovedWithoutFollowingLinks) {
  TempDir base(false);
  TempDir outside(false);
  WriteFile(outside / "precious.txt", "precious");
  // TMPDIR is set only while the directory is made, so the later removal has to work from the
  // stored path and not from the environment.
  PrivateDirectory directory = [&] {
    const testing_support::ScopedEnvironmentVariable tmpdir("TMPDIR", base.path().string());
    return MakePrivateDirectory();
  }();
  const std::string made = directory.path;

  EXPECT_EQ(fs::path(made).parent_path(), base.path());
  // Exactly 0700: no access for group or others. The mask covers the nine permission bits only.
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string target = (outside / "precious.txt").string();
  // The link leads to a file outside the directory, so a removal that followed it would destroy
  // precious.txt.
  MakeSymbolicLink(target, made + "/archive.zip");
  EXPECT_EQ(fs::read_symlink(made + "/archive.zip").string(), target);
  WriteFile(made + "/file", "x");
  fs::create_directory(made + "/empty");
  RemovePrivateDirectory(directory);
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(ReadFile(target), "precious");
}

TEST(AbsolutePathTest, RelativeNamesGoUnderTheCurrentDirectory) {
  TempDir directory(true);
  fs::create_directory("sub");
  WriteFile("sub/inner.dat", "");
  // Asked of the system and not taken from the TempDir, as the two spellings can differ when the
  // temporary path itself contains a link.
  const std::string current = fs::current_path().string();
  EXPECT_EQ(AbsolutePath("SUB\\INNER.DAT"), current + "/sub/inner.dat");
  EXPECT_EQ(AbsolutePath("new.zip"), current + "/new.zip");
  // A name that is already absolute comes back unchanged, even if nothing exists there.
  EXPECT_EQ(AbsolutePath("/no/such/path"), "/no/such/path");
}

}  // namespace
}  // namespace support
