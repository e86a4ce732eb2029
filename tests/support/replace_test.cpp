// A file replaced through a new one beside it: the content, the append start and line end,
// permission bits and owner, links, the lock, FIFOs, and what a refused or failing system call
// leaves (the old file, nothing else).
#include "support/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "support/end_signals.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/posix/system_calls.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using posix::RealSystemCalls;
using posix::ScopedSystemCall;
using posix::ScopedSystemCalls;
using posix::SystemCalls;
using testing_support::ErrorOf;
using testing_support::ExpectRunTimeError;
using testing_support::NamesIn;
using testing_support::ReadFile;
using testing_support::WriteFile;

// kOld is 56 bytes and kNew 48. Both end in CRLF, so an append to kOld needs no line end put in
// and the expected content is plain kOld + kNew.
const std::string kOld = "OLD.ZIP          1234  01-02-94  An entry of yesterday\r\n";
const std::string kNew = "NEW.ZIP          5678  12-22-26  Today's entry\r\n";

// lstat does not follow links, so the status is that of the name itself. If it fails, the
// expectation is marked failed and a zeroed status goes back, so the test runs on.
struct stat StatusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

using ReplaceTest = testing_support::NumberedFilesTest;

TEST_F(ReplaceTest, WholeContentOrTheOldBytesUpToTheAppendStart) {
  // The first of the two marks is at offset 6, so an append cuts there and drops both.
  const std::string tail_mark = "line\r\n\x1A\x1A";
  // These are 1 + 300 + 2 = 303 bytes, so the last 256 begin at offset 47. The mark at offset 0
  // lies before them and has to survive the append.
  const std::string early_mark = "\x1A" + std::string(300, 'x') + "\r\n";
  struct Case {
    std::string label;
    // nullopt means that no file exists beforehand, which is a different case from an empty file.
    std::optional<std::string> old;
    Replacement how;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"replaced", kOld, Replacement::kWhole, kNew, kNew},
      {"created", std::nullopt, Replacement::kWhole, kNew, kNew},
      {"replaced by nothing", kOld, Replacement::kWhole, "", ""},
      {"appended at the end", kOld, Replacement::kAppend, kNew, kOld + kNew},
      {"appended to a new file", std::nullopt, Replacement::kAppend, kNew, kNew},
      {"appended at a 1Ah in the last 256 bytes", tail_mark, Replacement::kAppend, kNew,
       "line\r\n" + kNew},
      {"a 1Ah further back is data", early_mark, Replacement::kAppend, kNew, early_mark + kNew},
      {"nothing appended changes nothing", tail_mark, Replacement::kAppend, "", tail_mark},
      // An append starts on a line of its own.
      {"after an unterminated line", "typed by the uploader", Replacement::kAppend, kNew,
       "typed by the uploader\r\n" + kNew},
      {"after text and 1Ah", "last words\x1A", Replacement::kAppend, kNew, "last words\r\n" + kNew},
      {"after an LF-only line end", "made on Unix\n", Replacement::kAppend, kNew,
       "made on Unix\n" + kNew},
      {"after a lone CR", "line\r", Replacement::kAppend, kNew, "line\r" + kNew},
      {"to a file of nothing but 1Ah", "\x1A", Replacement::kAppend, kNew, kNew},
      {"to an empty file", "", Replacement::kAppend, kNew, kNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The case before left its file behind. Removing a missing file is no error, so the first pass
    // needs no check.
    fs::remove("DESC.TXT");
    if (c.old) WriteFile("DESC.TXT", *c.old);
    // An existing file is found in any case; a new one is made as spelled.
    ReplaceFile(c.old ? "desc.txt" : "DESC.TXT", c.bytes, c.how);
    EXPECT_EQ(ReadFile("DESC.TXT"), c.expected);
    // One name in its old spelling shows two things: no new file was left over, and "desc.txt" did
    // not become a second file beside DESC.TXT.
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

// The cases sit on both sides of the 256-byte limit. A mark followed by 255 bytes is the first of
// the last 256 and gives 0; followed by 256 bytes it is one too far back, so the start is the full
// size, 257. Where two marks are in range, as at offsets 2 and 4, the first counts. That literal
// is split because the c after \x1A would be read as one more hex digit.
TEST(AppendStartTest, FirstMarkAmongTheLast256Bytes) {
  struct Case {
    std::string bytes;
    std::size_t start;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\x1A"
       "c\x1A",
       2},
      {std::string(256, 'x') + "\x1A", 256},
      {"\x1A" + std::string(255, 'x'), 0},
      {"\x1A" + std::string(256, 'x'), 257},
  };
  for (const Case& c : cases) {
    // The length labels a case, since the bytes are long and hold control characters.
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(AppendStart(c.bytes), c.start);
  }
}

TEST_F(ReplaceTest, KeepsPermissionBitsOwnerAndGroup) {
  WriteFile("DESC.TXT", kOld);
  // 0640 is not what a new file gets under the common umask 022 (0644), so finding it afterwards
  // shows that the bits were carried over.
  ASSERT_EQ(chmod("DESC.TXT", 0640), 0);
  // Root can give the file away; the replacement must give the new one back.
  if (geteuid() == 0) {
    ASSERT_EQ(chown("DESC.TXT", 65534, 65534), 0);
  }
  const struct stat before = StatusOf("DESC.TXT");
  ReplaceFile("DESC.TXT", kNew, Replacement::kWhole);
  const struct stat after = StatusOf("DESC.TXT");
  // The old file still exists while the new one is written, so the two cannot share an inode
  // number. An equal number would mean a rewrite in place.
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
  // The mask drops the file type, which st_mode holds beside the permission, set-id and sticky
  // bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadFile("DESC.TXT"), kNew);

  // The umask belongs to the whole process, so it is put back straight after the call. With 027,
  // 0666 becomes 0640.
  const mode_t previous = umask(027);
  ReplaceFile("FRESH.TXT", kNew, Replacement::kWhole);
  umask(previous);
  EXPECT_EQ(StatusOf("FRESH.TXT").st_mode & 07777, 0640u) << "0666 less the umask";
}

bool InProc(const char* path) { return std::string_view(path).starts_with("/proc/"); }

// As where /proc is not mounted: no open descriptor has a path there.
SystemCalls WithoutProc() {
  // Start from the real table and change single entries. The lambdas capture nothing, so they
  // convert to plain function pointers, and they fetch the real call again when they pass one on.
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    if (InProc(path)) {
      errno = ENOENT;
      return -1;
    }
    return RealSystemCalls().Open(path, flags, mode);
  };
  calls.ReadLink = [](const char* path, char* buffer, size_t size) -> ssize_t {
    if (InProc(path)) {
      errno = ENOENT;
      return -1;
    }
    return RealSystemCalls().ReadLink(path, buffer, size);
  };
  // An unnamed file can be given its name by a link from its /proc/self/fd path, so the source is
  // the path to test here. With that refused, the file has to get its name in another way.
  calls.LinkAt = [](int from_directory, const char* from, int to_directory, const char* to,
                    int flags) {
    if (InProc(from)) {
      errno = ENOENT;
      return -1;
    }
    return RealSystemCalls().LinkAt(from_directory, from, to_directory, to, flags);
  };
  return calls;
}

TEST_F(ReplaceTest, LinkIsReplacedAtItsFinalTargetAndStays) {
  fs::create_directory("lists");
  struct Case {
    std::string label;
    std::string first_link;  // what DESC.TXT points at
    // The target of this link is relative to lists, where the link lies, and not to the current
    // directory. A chain resolved from the wrong directory would look for REAL.TXT beside
    // DESC.TXT.
    bool second_link;        // lists/LINK.TXT -> REAL.TXT in between
  } cases[] = {
      {"relative link", "lists/REAL.TXT", false},
      {"absolute link", (fs::current_path() / "lists/REAL.TXT").string(), false},
      {"chain of links", "lists/LINK.TXT", true},
  };
  for (const bool proc : {true, false}) {
    SCOPED_TRACE(proc ? "with /proc" : "without /proc");
    const ScopedSystemCalls calls(proc ? RealSystemCalls() : WithoutProc());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      // Removing a link removes the link alone. Both links must go before they can be made anew,
      // since create_symlink fails on a name that exists.
      fs::remove("DESC.TXT");
      fs::remove("lists/LINK.TXT");
      WriteFile("lists/REAL.TXT", kOld);
      fs::create_symlink(c.first_link, "DESC.TXT");
      if (c.second_link) fs::create_symlink("REAL.TXT", "lists/LINK.TXT");
      ReplaceFile("DESC.TXT", kNew, Replacement::kAppend);
      EXPECT_EQ(ReadFile("lists/REAL.TXT"), kOld + kNew);
      EXPECT_EQ(fs::read_symlink("DESC.TXT"), c.first_link);
      const std::set<std::string> expected = c.second_link
                                                 ? std::set<std::string>{"LINK.TXT", "REAL.TXT"}
                                                 : std::set<std::string>{"REAL.TXT"};
      EXPECT_EQ(NamesIn("lists"), expected);
    }
    // The final target is missing here, so it has to be created where the link points, with the
    // link left standing.
    SCOPED_TRACE("dangling link");
    fs::remove("DESC.TXT");
    fs::remove("lists/REAL.TXT");
    fs::create_symlink("lists/REAL.TXT", "DESC.TXT");
    ReplaceFile("DESC.TXT", kNew, Replacement::kWhole);
    EXPECT_EQ(ReadFile("lists/REAL.TXT"), kNew);
    EXPECT_TRUE(fs::is_symlink("DESC.TXT"));
  }
}

// Owners that FStat reports in place of the real ones, by inode: another user, as far as the
// rule can tell, without root.
std::map<ino_t, uid_t> reported_owners;

ScopedSystemCall<int (*)(int, struct stat*)> ReportingOwners() {
  return ScopedSystemCall(&SystemCalls::FStat, [](int fd, struct stat* status) {
    const int result = RealSystemCalls().FStat(fd, status);
    if (result == 0) {
      if (auto owner = reported_owners.find(status->st_ino); owner != reported_owners.end()) {
        status->st_uid = owner->second;
      }
    }
    return result;
  });
}

ino_t InodeOf(const fs::path& path) { return StatusOf(path).st_ino; }

// The rule of fs.protected_symlinks, applied whatever the sysctl says: in a sticky directory that
// others may write, only the running user's links and the directory owner's are followed, on
// the way to the file as well as at its name; a refused one raises 75 and leaves every file.
TEST_F(ReplaceTest, LinkInASharedStickyDirectoryIsFollowedOnlyForItsOwnerOrTheDirectorys) {
  const uid_t me = geteuid();
  const uid_t other = me == 65534 ? 65533 : 65534;
  struct Case {
    std::string label;
    mode_t mode;      // of the directory holding the link
    uid_t directory;  // its owner, as reported
    uid_t link;       // the link's owner, as reported
    std::string name; // what is changed, through the link "shared/LINK"
    bool followed;
  } cases[] = {
      {"the running user's link", 01777, me, me, "shared/LINK", true},
      {"the running user's link, the directory another's", 01777, other, me, "shared/LINK", true},
      {"another user's link", 01777, me, other, "shared/LINK", false},
      {"the directory owner's link", 01777, other, other, "shared/LINK", true},
      {"another user's link, the directory not sticky", 0777, me, other, "shared/LINK", true},
      {"another user's link, the directory sticky but not shared", 01755, me, other,
       "shared/LINK", true},
      {"another user's link to a directory on the way", 01777, me, other, "shared/LINK/REAL.TXT",
       false},
      {"another user's link to a missing file", 01777, me, other, "shared/LINK", false},
  };
  for (const Case& c : cases) {
    for (const Replacement how : {Replacement::kWhole, Replacement::kAppend}) {
      SCOPED_TRACE(c.label + (how == Replacement::kWhole ? ", replaced" : ", appended to"));
      fs::remove_all("shared");
      fs::remove_all("real");
      fs::create_directory("real");
      const bool missing = c.label.ends_with("missing file");
      if (!missing) WriteFile("real/REAL.TXT", kOld);
      fs::create_directory("shared");
      const bool to_directory = c.name.ends_with("/REAL.TXT");
      fs::create_symlink(to_directory ? "../real" : "../real/REAL.TXT", "shared/LINK");
      ASSERT_EQ(chmod("shared", c.mode), 0);
      reported_owners = {{InodeOf("shared"), c.directory}, {InodeOf("shared/LINK"), c.link}};
      const auto owners = ReportingOwners();
      const std::optional<RunTimeError> error =
          testing_support::RunTimeErrorOf([&] { ReplaceFile(c.name, kNew, how); });
      if (c.followed) {
        EXPECT_FALSE(error) << error->what();
        EXPECT_EQ(ReadFile("real/REAL.TXT"), how == Replacement::kWhole ? kNew : kOld + kNew);
      } else {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number(), kPathFileAccessError) << error->what();
        if (missing) {
          EXPECT_TRUE(fs::is_empty("real"));
        } else {
          EXPECT_EQ(ReadFile("real/REAL.TXT"), kOld);
          EXPECT_EQ(NamesIn("real"), (std::set<std::string>{"REAL.TXT"}));
        }
      }
      EXPECT_TRUE(fs::is_symlink("shared/LINK"));
      EXPECT_EQ(NamesIn("shared"), (std::set<std::string>{"LINK"}));
      ASSERT_EQ(chmod("shared", 0755), 0);
    }
  }
}

// Root planting a link as another user, as a hostile user does in /tmp, with the sysctl off and
// on: the link is refused either way, and the root-owned file it leads to keeps its bytes.
TEST_F(ReplaceTest, LinkPlantedByAnotherUserInAStickyDirectoryIsRefusedWhateverTheSysctl) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
  WriteFile("REAL.TXT", kOld);
  ASSERT_EQ(chmod("REAL.TXT", 0600), 0);
  fs::create_directory("public");
  ASSERT_EQ(chmod("public", 01777), 0);
  fs::create_symlink(fs::absolute("REAL.TXT"), "public/DESC.TXT");
  ASSERT_EQ(lchown("public/DESC.TXT", 65534, 65534), 0);
  for (const std::string value : {"0", "1"}) {
    SCOPED_TRACE("fs.protected_symlinks = " + value);
    const testing_support::ScopedKernelSetting protection(testing_support::kProtectedSymlinks,
                                                          value);
    if (!protection.set()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
    for (const Replacement how : {Replacement::kWhole, Replacement::kAppend}) {
      ExpectRunTimeError(kPathFileAccessError,
                         [&] { ReplaceFile("public/DESC.TXT", kNew, how); });
    }
    EXPECT_EQ(ReadFile("REAL.TXT"), kOld);
    EXPECT_EQ(NamesIn("public"), (std::set<std::string>{"DESC.TXT"}));
  }
}

// /dev/stdout leads through /proc's links, which name a descriptor, not a path: the kernel
// follows those, and a pipe there gets the entry.
TEST_F(ReplaceTest, LinksOfProcLeadToTheDescriptor) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ReplaceFile("/proc/self/fd/" + std::to_string(ends[1]), kNew, Replacement::kWhole);
  close(ends[1]);
  std::string got(kNew.size() + 1, '\0');
  got.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(ends[0], got.data(), got.size()))));
  close(ends[0]);
  EXPECT_EQ(got, kNew);
}

// ---- Failing system calls -------------------------------------------------------------------

bool MakesAFile(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

SystemCalls WithoutUnnamedFiles() {
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole value is compared. A test for any
    // common bit would also refuse plain opens of a directory.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return RealSystemCalls().Open(path, flags, mode);
  };
  return calls;
}

// Each failure is tried with both ways of making the new file, since an unnamed one vanishes when
// closed while a named one has to be removed.
TEST_F(ReplaceTest, FailuresLeaveTheOldFileAndNothingBeside) {
  struct Case {
    std::string label;
    void (*change)(SystemCalls&);
    int error;
  } cases[] = {
      {"disk full",
       [](SystemCalls& c) {
         c.PWrite = [](int, const void*, size_t, off_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       kDiskFull},
      {"disk full after a part",
       [](SystemCalls& c) {
         // A write at offset 0 takes at most 10 bytes, and one that goes on at offset 10 finds the
         // disk full. The short count is no error by itself, so the failure comes with part of the
         // new content already written.
         c.PWrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
           if (offset > 0) {
             errno = ENOSPC;
             return -1;
           }
           return RealSystemCalls().PWrite(fd, buffer, count < 10 ? count : 10, offset);
         };
       },
       kDiskFull},
      {"flush fails",
       [](SystemCalls& c) {
         c.FSync = [](int) {
           errno = EIO;
           return -1;
         };
       },
       kDiskMediaError},
      {"rename fails",
       [](SystemCalls& c) {
         // By now the new content is complete, so this tests the cleaning up after the last step.
         c.Rename = [](const char*, const char*) {
           errno = EIO;
           return -1;
         };
       },
       kDiskMediaError},
      {"no inode left",
       [](SystemCalls& c) {
         // This takes the place of any Open already in the table, so it refuses named and unnamed
         // files alike and the case runs the same in both passes.
         c.Open = [](const char* path, int flags, mode_t mode) {
           if (MakesAFile(flags)) {
             errno = ENOSPC;
             return -1;
           }
           return RealSystemCalls().Open(path, flags, mode);
         };
       },
       kDiskFull},
  };
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      WriteFile("DESC.TXT", kOld);
      SystemCalls calls = unnamed ? RealSystemCalls() : WithoutUnnamedFiles();
      // The change comes after the choice of table, so that it has the last word on the calls it
      // sets.
      c.change(calls);
      {
        ScopedSystemCalls failing(calls);
        ExpectRunTimeError(c.error, [] { ReplaceFile("DESC.TXT", kNew, Replacement::kAppend); });
      }
      EXPECT_EQ(ReadFile("DESC.TXT"), kOld);
      EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
      EXPECT_EQ(OpenFileCount(), 0);
    }
  }
}

TEST_F(ReplaceTest, WithoutUnnamedFilesOrProcANamedOneTakesTheirPlace) {
  // The two tables fail at different moments: the first refuses to open an unnamed file, the
  // second lets it be opened but not be named through /proc.
  for (const SystemCalls& calls : {WithoutUnnamedFiles(), WithoutProc()}) {
    for (const bool existed : {true, false}) {
      SCOPED_TRACE(existed ? "replaced" : "created");
      fs::remove("DESC.TXT");
      if (existed) WriteFile("DESC.TXT", kOld);
      {
        ScopedSystemCalls replaced(calls);
        ReplaceFile("DESC.TXT", kNew, Replacement::kWhole);
      }
      EXPECT_EQ(ReadFile("DESC.TXT"), kNew);
      EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
    }
  }
}

// While alive, an existing file may be read but not written.
auto RefusingWrites() {
  return ScopedSystemCall(&SystemCalls::Open, [](const char* path, int flags, mode_t mode) {
    if ((flags & O_ACCMODE) != O_RDONLY && !MakesAFile(flags)) {
      errno = EACCES;
      return -1;
    }
    return RealSystemCalls().Open(path, flags, mode);
  });
}

SystemCalls RefusingNewFiles() {
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    // This catches named new files by a part of their name. Other paths may still be created.
    if (MakesAFile(flags) && std::string_view(path).find("updesc") != std::string_view::npos) {
      errno = EACCES;
      return -1;
    }
    // An O_TMPFILE open names the directory and not a file, so the test of the name above cannot
    // catch it.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EACCES;
      return -1;
    }
    return RealSystemCalls().Open(path, flags, mode);
  };
  return calls;
}

TEST_F(ReplaceTest, FileThatMayNotBeWrittenIsLeftAsItIs) {
  WriteFile("DESC.TXT", kOld);
  const struct stat before = StatusOf("DESC.TXT");
  for (const Replacement how : {Replacement::kWhole, Replacement::kAppend}) {
    const auto refusing = RefusingWrites();
    ExpectRunTimeError(kPathFileAccessError, [&] { ReplaceFile("DESC.TXT", kNew, how); });
  }
  EXPECT_EQ(ReadFile("DESC.TXT"), kOld);
  EXPECT_EQ(StatusOf("DESC.TXT").st_ino, before.st_ino);
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

SystemCalls RefusingNewFilesAnd(void (*change)(SystemCalls&)) {
  SystemCalls calls = RefusingNewFiles();
  change(calls);
  return calls;
}

void WithoutReservations(SystemCalls& calls) {
  // EOPNOTSUPP says that the file system cannot reserve room, which is not the same as ENOSPC,
  // where there is none. The first leads on to another way of writing, the second has to end the
  // change.
  calls.FAllocate = [](int, int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
  };
}

// A directory the run may not add to, beside a file it may write: the file is rewritten in
// place, with the room reserved first or, where the file system reserves none, by writing past
// the old end first; a new file there cannot be made at all.
TEST_F(ReplaceTest, DirectoryThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
  // These are 144 bytes against the 56 of kOld, so the file has to grow. "short\r\n" is the
  // opposite case: 7 bytes, after which the other 49 must be cut off.
  const std::string longer = kNew + kNew + kNew;
  struct Case {
    std::string label;
    std::string old;
    Replacement how;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"appended", kOld, Replacement::kAppend, kNew, kOld + kNew},
      {"appended at a 1Ah", "line\r\n\x1A\x1A", Replacement::kAppend, longer, "line\r\n" + longer},
      {"appended after an unterminated line", "typed", Replacement::kAppend, kNew,
       "typed\r\n" + kNew},
      {"replaced by more", kOld, Replacement::kWhole, longer, longer},
      {"replaced by less", kOld, Replacement::kWhole, "short\r\n", "short\r\n"},
  };
  for (const bool reserved : {true, false}) {
    SCOPED_TRACE(reserved ? "reserved" : "no reservation");
    const SystemCalls calls =
        reserved ? RefusingNewFiles() : RefusingNewFilesAnd(WithoutReservations);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      WriteFile("DESC.TXT", c.old);
      const struct stat before = StatusOf("DESC.TXT");
      {
        ScopedSystemCalls refusing(calls);
        ReplaceFile("DESC.TXT", c.bytes, c.how);
      }
      EXPECT_EQ(ReadFile("DESC.TXT"), c.expected);
      // The same inode tells a rewrite in place from a replacement, which the content alone would
      // not.
      EXPECT_EQ(StatusOf("DESC.TXT").st_ino, before.st_ino);
    }
  }
  {
    // With no old file there is nothing to rewrite, so the refusal is reported.
    ScopedSystemCalls refusing(RefusingNewFiles());
    ExpectRunTimeError(kPathFileAccessError,
                       [] { ReplaceFile("NEW.TXT", kNew, Replacement::kWhole); });
  }
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

// A full disk found while the room is reserved, before a byte of the old content changes.
TEST_F(ReplaceTest, InPlaceOnAFullDiskLeavesTheOldContentWhole) {
  struct Case {
    std::string label;
    void (*change)(SystemCalls&);
  } cases[] = {
      {"no room to reserve",
       [](SystemCalls& c) {
         c.FAllocate = [](int, int, off_t, off_t) {
           errno = ENOSPC;
           return -1;
         };
       }},
      {"no reservation and no room past the old end",
       [](SystemCalls& c) {
         WithoutReservations(c);
         // The blocks the file has take new bytes; nothing past them does.
         c.PWrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
           struct stat status;
           // A plain write from offset 0 would overwrite all 56 old bytes before it failed at
           // offset 56. Writing past the old end first meets ENOSPC while those bytes are still
           // whole.
           if (fstat(fd, &status) != 0 || offset >= status.st_size) {
             errno = ENOSPC;
             return -1;
           }
           const auto room = static_cast<size_t>(status.st_size - offset);
           return RealSystemCalls().PWrite(fd, buffer, count < room ? count : room, offset);
         };
       }},
  };
  const std::string longer = kNew + kNew + kNew;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const Replacement how : {Replacement::kWhole, Replacement::kAppend}) {
      SCOPED_TRACE(how == Replacement::kWhole ? "replaced" : "appended");
      WriteFile("DESC.TXT", kOld);
      {
        // New files are refused as well, since otherwise the change would go through a new file
        // and not test the rewrite in place.
        ScopedSystemCalls full(RefusingNewFilesAnd(c.change));
        ExpectRunTimeError(kDiskFull, [&] { ReplaceFile("DESC.TXT", longer, how); });
      }
      EXPECT_EQ(ReadFile("DESC.TXT"), kOld);
      EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
    }
  }
}

TEST_F(ReplaceTest, FifoIsNeverReplaced) {
  // No reader ever comes, so an open that waited for one would hang the test here.
  ASSERT_EQ(mkfifo("DESC.TXT", 0600), 0);
  // No reader: written in place, the open is refused as before, and the FIFO stays.
  ExpectRunTimeError(kDeviceFault, [] { ReplaceFile("DESC.TXT", kNew, Replacement::kWhole); });
  EXPECT_TRUE(S_ISFIFO(StatusOf("DESC.TXT").st_mode));
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

// Everything a reader of the FIFO takes until the last writer is gone.
std::string ReadToTheEnd(int fd) {
  std::string bytes;
  char chunk[16 * 1024];
  for (;;) {
    // On Linux, poll reports no hang-up on a FIFO until a writer has come and gone, so this waits
    // for the first writer. A read alone would return 0 at once and be taken for the end.
    pollfd readable = {fd, POLLIN, 0};
    poll(&readable, 1, -1);
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // Zero means that the pipe is empty and its last writer gone. EAGAIN means that a writer is
    // still there with nothing to read yet, and EINTR that a signal came, so both go round again.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return bytes;
    if (got > 0) bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

TEST_F(ReplaceTest, FifoIsWrittenAsAStreamToItsReader) {
  ASSERT_EQ(mkfifo("DESC.TXT", 0600), 0);
  // More than a pipe holds, so that the run writes while the board reads.
  std::string entry;
  while (entry.size() < 300 * 1024) entry += kNew;
  for (const Replacement how : {Replacement::kWhole, Replacement::kAppend}) {
    SCOPED_TRACE(how == Replacement::kWhole ? "replaced" : "appended");
    // O_NONBLOCK lets this open return without a writer, and having it open before the change
    // starts means that the writer finds a reader.
    const int reader = open("DESC.TXT", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string taken;
    std::thread board([&] { taken = ReadToTheEnd(reader); });
    // The error is kept and not thrown, because an exception that left this scope with the thread
    // still joinable would end the whole program.
    const auto error =
        testing_support::RunTimeErrorOf([&] { ReplaceFile("DESC.TXT", entry, how); });
    // A writer that comes and goes ends the board's read whatever the run did.
    close(open("DESC.TXT", O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    // The thread must be done before its descriptor is closed, or it could read from a closed or
    // reused number.
    board.join();
    close(reader);
    EXPECT_FALSE(error) << error->what();
    EXPECT_EQ(taken.size(), entry.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KiB twice.
    EXPECT_TRUE(taken == entry);
  }
  EXPECT_TRUE(S_ISFIFO(StatusOf("DESC.TXT").st_mode));
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

// ---- Runs at the same moment ----------------------------------------------------------------

const std::string kOther = "OTHER.ZIP        4321  12-22-26  Another run's entry\r\n";

// Set on the thread that makes the change and polled by the test's own thread, hence atomic.
std::atomic<bool> lock_waited{false};

// While alive, a lock that is held sets lock_waited.
auto NotingLockWaits() {
  return ScopedSystemCall(&SystemCalls::FLock, [](int fd, int operation) {
    const int result = RealSystemCalls().FLock(fd, operation);
    if (result != 0 && errno == EWOULDBLOCK) lock_waited = true;
    return result;
  });
}

// A sysop's script under `flock DESC.TXT ...`, or another run, holds the lock: the change waits
// for it, then works on what the holder left, on the file itself or on the one it renamed there.
TEST_F(ReplaceTest, ChangeWaitsForTheLockAndWorksOnWhatItsHolderLeft) {
  struct Case {
    std::string label;
    void (*holder)();
    std::string expected;
  } cases[] = {
      {"holder appends in place", [] { WriteFile("DESC.TXT", kOld + kOther); },
       kOld + kOther + kNew},
      {"holder renames a new file over it",
       [] {
         WriteFile("OTHER.TMP", kOther);
         fs::rename("OTHER.TMP", "DESC.TXT");
       },
       kOther + kNew},
  };
  // A revision that appends is made from the same bytes as an append.
  const Revision appending = [](std::string_view old) { return std::string(old) + kNew; };
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"append", [] { ReplaceFile("DESC.TXT", kNew, Replacement::kAppend); }},
      {"revision", [&] { ReviseFile("DESC.TXT", appending); }},
  };
  for (const Case& c : cases) {
    for (const auto& [how, make_change] : changes) {
      SCOPED_TRACE(c.label + std::string(", ") + how);
      WriteFile("DESC.TXT", kOld);
      const int held = open("DESC.TXT", O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
      lock_waited = false;
      std::atomic<bool> done{false};
      std::optional<RunTimeError> error;
      const auto noting = NotingLockWaits();
      std::thread change([&] {
        error = testing_support::RunTimeErrorOf(make_change);
        done = true;
      });
      while (!lock_waited && !done) std::this_thread::yield();
      c.holder();
      close(held);
      change.join();
      EXPECT_FALSE(error) << error->what();
      EXPECT_TRUE(lock_waited) << "the change did not wait for the lock";
      EXPECT_EQ(ReadFile("DESC.TXT"), c.expected);
    }
  }
}

// A lock held longer than the notice delay is named once on standard error; a limit ends the
// wait with 70 and the file as it was; a short wait says nothing.
TEST_F(ReplaceTest, ALongWaitForTheLockIsNamedAndALimitEndsIt) {
  using std::chrono::milliseconds;
  const std::string notice = "updesc: waiting for DESC.TXT: another program holds its lock\n";
  struct Case {
    std::string label;
    LockWait wait;
    milliseconds held;  // how long the lock is held after the change starts to wait
    std::string said;   // on standard error
    bool changed;
  } cases[] = {
      {"released before the notice", {.notice_after = milliseconds(5000)}, milliseconds(50), "",
       true},
      {"released after the notice", {.notice_after = milliseconds(100)}, milliseconds(400),
       notice, true},
      {"held past the limit",
       {.notice_after = milliseconds(100), .limit = std::chrono::seconds(1)}, milliseconds(1500),
       notice, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("DESC.TXT", kOld);
    const int held = open("DESC.TXT", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::thread holder([&] {
      std::this_thread::sleep_for(c.held);
      close(held);
    });
    ::testing::internal::CaptureStderr();
    const std::optional<RunTimeError> error = testing_support::RunTimeErrorOf(
        [&] { ReplaceFile("DESC.TXT", kNew, Replacement::kAppend, c.wait); });
    const std::string said = ::testing::internal::GetCapturedStderr();
    holder.join();
    EXPECT_EQ(said, c.said);
    if (c.changed) {
      EXPECT_FALSE(error) << error->what();
      EXPECT_EQ(ReadFile("DESC.TXT"), kOld + kNew);
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->number(), kPermissionDenied);
      EXPECT_EQ(error->detail(), "waited 1 second for DESC.TXT: another program holds its lock");
      EXPECT_EQ(ReadFile("DESC.TXT"), kOld);
    }
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
  }
}

// A revision sees the file's bytes, or none for a missing file; one that changes nothing, and
// one that raises, leave the file as it was.
TEST_F(ReplaceTest, RevisionIsMadeFromTheFilesBytes) {
  std::string seen;
  const Revision prefixed = [&](std::string_view old) {
    seen = old;
    return "NEW " + std::string(old);
  };
  fs::remove("DESC.TXT");
  ReviseFile("DESC.TXT", prefixed);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(ReadFile("DESC.TXT"), "NEW ");
  WriteFile("DESC.TXT", kOld);
  ReviseFile("desc.txt", prefixed);
  EXPECT_EQ(seen, kOld);
  EXPECT_EQ(ReadFile("DESC.TXT"), "NEW " + kOld);

  const struct stat before = StatusOf("DESC.TXT");
  ReviseFile("DESC.TXT", [](std::string_view old) { return std::string(old); });
  EXPECT_EQ(StatusOf("DESC.TXT").st_ino, before.st_ino);
  const Revision refusing = [](std::string_view) -> std::string {
    throw RunTimeError(kInvalidArgument, Place::kOpenFile, "refused");
  };
  EXPECT_EQ(ErrorOf([&] { ReviseFile("DESC.TXT", refusing); }), kInvalidArgument);
  EXPECT_EQ(StatusOf("DESC.TXT").st_ino, before.st_ino);
  EXPECT_EQ(ReadFile("DESC.TXT"), "NEW " + kOld);
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
  EXPECT_EQ(OpenFileCount(), 0);
}

// Globals, because the Open that uses them captures nothing. They are set anew with each table.
bool other_run_done = false;
bool unnamed_files = true;

// While alive, another run makes the missing file while this one writes its new file.
auto WithAnotherRunMakingTheFile(bool unnamed) {
  other_run_done = false;
  unnamed_files = unnamed;
  return ScopedSystemCall(&SystemCalls::Open, [](const char* path, int flags, mode_t mode) {
    if (MakesAFile(flags) && !other_run_done) {
      other_run_done = true;
      WriteFile("DESC.TXT", kOther);
    }
    if (!unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return RealSystemCalls().Open(path, flags, mode);
  });
}

TEST_F(ReplaceTest, MissingFileThatAnotherRunMakesMeanwhileIsAppendedTo) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
    fs::remove("DESC.TXT");
    {
      const auto racing = WithAnotherRunMakingTheFile(unnamed);
      ReplaceFile("DESC.TXT", kNew, Replacement::kAppend);
    }
    EXPECT_TRUE(other_run_done);
    EXPECT_EQ(ReadFile("DESC.TXT"), kOther + kNew);
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
  }
}

TEST_F(ReplaceTest, EndSignalBeforeTheRenameLeavesTheOldFile) {
  WriteFile("DESC.TXT", kOld);
  // The statement runs in a child process, so neither the handlers nor the signal reach the test
  // program. Without a handler SIGTERM would kill the child, which is no exit with a code, and a
  // replacement that went through would not exit with kInterrupted.
  EXPECT_EXIT(
      {
        CatchEndSignals();
        raise(SIGTERM);
        std::_Exit(ErrorOf([] { ReplaceFile("DESC.TXT", kNew, Replacement::kWhole); }));
      },
      ::testing::ExitedWithCode(kInterrupted), "");
  EXPECT_EQ(ReadFile("DESC.TXT"), kOld);
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

}  // namespace
}  // namespace support
