// A file replaced through a new one beside it: the content, the append start, permission bits
// and owner, links, and what a refused or failing system call leaves (the old file, nothing else).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/errors.h"
#include "support/os.h"
#include "support/posix/system_calls.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using posix::RealSystemCalls;
using posix::ScopedSystemCalls;
using posix::SystemCalls;
using testing_support::ErrorOf;
using testing_support::ExpectRunTimeError;
using testing_support::NamesIn;
using testing_support::ReadFile;
using testing_support::WriteFile;

const std::string kOld = "OLD.ZIP          1234  01-02-94  An entry of yesterday\r\n";
const std::string kNew = "NEW.ZIP          5678  12-22-26  Today's entry\r\n";

struct stat StatusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

using ReplaceTest = testing_support::NumberedFilesTest;

TEST_F(ReplaceTest, WholeContentOrTheOldBytesUpToTheAppendStart) {
  const std::string tail_mark = "line\r\n\x1A\x1A";
  const std::string early_mark = "\x1A" + std::string(300, 'x') + "\r\n";
  struct Case {
    std::string label;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove("DESC.TXT");
    if (c.old) WriteFile("DESC.TXT", *c.old);
    // An existing file is found in any case; a new one is made as spelled.
    ReplaceFile(c.old ? "desc.txt" : "DESC.TXT", c.bytes, c.how);
    EXPECT_EQ(ReadFile("DESC.TXT"), c.expected);
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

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
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(AppendStart(c.bytes), c.start);
  }
}

TEST_F(ReplaceTest, KeepsPermissionBitsOwnerAndGroup) {
  WriteFile("DESC.TXT", kOld);
  ASSERT_EQ(chmod("DESC.TXT", 0640), 0);
  // Root can give the file away; the replacement must give the new one back.
  if (geteuid() == 0) {
    ASSERT_EQ(chown("DESC.TXT", 65534, 65534), 0);
  }
  const struct stat before = StatusOf("DESC.TXT");
  ReplaceFile("DESC.TXT", kNew, Replacement::kWhole);
  const struct stat after = StatusOf("DESC.TXT");
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadFile("DESC.TXT"), kNew);

  const mode_t previous = umask(027);
  ReplaceFile("FRESH.TXT", kNew, Replacement::kWhole);
  umask(previous);
  EXPECT_EQ(StatusOf("FRESH.TXT").st_mode & 07777, 0640u) << "0666 less the umask";
}

TEST_F(ReplaceTest, LinkIsReplacedAtItsFinalTargetAndStays) {
  fs::create_directory("lists");
  struct Case {
    std::string label;
    std::string first_link;  // what DESC.TXT points at
    bool second_link;        // lists/LINK.TXT -> REAL.TXT in between
  } cases[] = {
      {"relative link", "lists/REAL.TXT", false},
      {"absolute link", (fs::current_path() / "lists/REAL.TXT").string(), false},
      {"chain of links", "lists/LINK.TXT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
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
  SCOPED_TRACE("dangling link");
  fs::remove("DESC.TXT");
  fs::remove("lists/REAL.TXT");
  fs::create_symlink("lists/REAL.TXT", "DESC.TXT");
  ReplaceFile("DESC.TXT", kNew, Replacement::kWhole);
  EXPECT_EQ(ReadFile("lists/REAL.TXT"), kNew);
  EXPECT_TRUE(fs::is_symlink("DESC.TXT"));
}

// ---- Failing system calls -------------------------------------------------------------------

bool MakesAFile(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

SystemCalls WithoutUnnamedFiles() {
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return RealSystemCalls().Open(path, flags, mode);
  };
  return calls;
}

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
         c.Rename = [](const char*, const char*) {
           errno = EIO;
           return -1;
         };
       },
       kDiskMediaError},
      {"no inode left",
       [](SystemCalls& c) {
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
  SystemCalls no_proc = RealSystemCalls();
  no_proc.LinkAt = [](int, const char*, int, const char*, int) {
    errno = ENOENT;
    return -1;
  };
  for (const SystemCalls& calls : {WithoutUnnamedFiles(), no_proc}) {
    WriteFile("DESC.TXT", kOld);
    {
      ScopedSystemCalls replaced(calls);
      ReplaceFile("DESC.TXT", kNew, Replacement::kWhole);
    }
    EXPECT_EQ(ReadFile("DESC.TXT"), kNew);
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
  }
}

SystemCalls RefusingWrites() {
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_ACCMODE) != O_RDONLY && !MakesAFile(flags)) {
      errno = EACCES;
      return -1;
    }
    return RealSystemCalls().Open(path, flags, mode);
  };
  return calls;
}

SystemCalls RefusingNewFiles() {
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    if (MakesAFile(flags) && std::string_view(path).find("updesc") != std::string_view::npos) {
      errno = EACCES;
      return -1;
    }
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
    ScopedSystemCalls refusing(RefusingWrites());
    ExpectRunTimeError(kPathFileAccessError, [&] { ReplaceFile("DESC.TXT", kNew, how); });
  }
  EXPECT_EQ(ReadFile("DESC.TXT"), kOld);
  EXPECT_EQ(StatusOf("DESC.TXT").st_ino, before.st_ino);
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

// A directory the run may not add to, beside a file it may write: the file is rewritten in
// place; a new file there cannot be made at all.
TEST_F(ReplaceTest, DirectoryThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
  WriteFile("DESC.TXT", kOld);
  const struct stat before = StatusOf("DESC.TXT");
  {
    ScopedSystemCalls refusing(RefusingNewFiles());
    ReplaceFile("DESC.TXT", kNew, Replacement::kAppend);
  }
  EXPECT_EQ(ReadFile("DESC.TXT"), kOld + kNew);
  EXPECT_EQ(StatusOf("DESC.TXT").st_ino, before.st_ino);
  {
    ScopedSystemCalls refusing(RefusingNewFiles());
    ReplaceFile("DESC.TXT", kNew, Replacement::kWhole);
  }
  EXPECT_EQ(ReadFile("DESC.TXT"), kNew);
  {
    ScopedSystemCalls refusing(RefusingNewFiles());
    ExpectRunTimeError(kPathFileAccessError,
                       [] { ReplaceFile("NEW.TXT", kNew, Replacement::kWhole); });
  }
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

TEST_F(ReplaceTest, FifoIsNeverReplaced) {
  ASSERT_EQ(mkfifo("DESC.TXT", 0600), 0);
  // No reader: written in place, the open is refused as before, and the FIFO stays.
  ExpectRunTimeError(kDeviceFault, [] { ReplaceFile("DESC.TXT", kNew, Replacement::kWhole); });
  EXPECT_TRUE(S_ISFIFO(StatusOf("DESC.TXT").st_mode));
  EXPECT_EQ(NamesIn("."), (std::set<std::string>{"DESC.TXT"}));
}

TEST_F(ReplaceTest, EndSignalBeforeTheRenameLeavesTheOldFile) {
  WriteFile("DESC.TXT", kOld);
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
