// Failures of the system that no real file system produces on demand, made through the table of
// system calls: a truncate or a read that fails, a status that cannot be taken, a private
// directory that cannot be made or wholly removed.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/children.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/posix/system_calls.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"

namespace support {
namespace {

using posix::RealSystemCalls;
using posix::ScopedSystemCall;
using posix::ScopedSystemCalls;
using posix::SystemCalls;
namespace fs = std::filesystem;
using testing_support::ErrorOf;
using testing_support::ExpectRunTimeError;
using testing_support::NamesIn;
using testing_support::ReadFile;
using testing_support::ScopedEnvironmentVariable;
using testing_support::WriteFile;

int closes = 0;
int writes_before_full = 0;
std::string taken_name;  // of the directory another user made first

int TruncateFails(int, off_t) {
  errno = EIO;
  return -1;
}

using SystemFailuresTest = testing_support::NumberedFilesTest;

// One call replaced by name is the only one changed, and the one before it comes back.
TEST_F(SystemFailuresTest, OneCallReplacedByNameComesBack) {
  {
    const ScopedSystemCall fail(&SystemCalls::FTruncate, TruncateFails);
    EXPECT_EQ(posix::System().FTruncate, &TruncateFails);
    EXPECT_EQ(posix::System().PWrite, RealSystemCalls().PWrite);
    {
      const ScopedSystemCall real(&SystemCalls::FTruncate, RealSystemCalls().FTruncate);
      EXPECT_EQ(posix::System().FTruncate, RealSystemCalls().FTruncate);
    }
    EXPECT_EQ(posix::System().FTruncate, &TruncateFails);
  }
  EXPECT_EQ(posix::System().FTruncate, RealSystemCalls().FTruncate);
}

TEST_F(SystemFailuresTest, AppendThatCannotBePutBackSaysSo) {
  WriteFile("DESC.TXT", "old entry\r\n");
  const ScopedSystemCall fail(&SystemCalls::FTruncate, TruncateFails);
  // The disk is full after the first two bytes of the append.
  writes_before_full = 1;
  const ScopedSystemCall full(
      &SystemCalls::PWrite, [](int fd, const void* bytes, size_t count, off_t offset) -> ssize_t {
        if (writes_before_full-- <= 0) {
          errno = ENOSPC;
          return -1;
        }
        return RealSystemCalls().PWrite(fd, bytes, count < 2 ? count : 2, offset);
      });
  OpenFile(1, "DESC.TXT", FileMode::kAppend);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ErrorOf([] { WriteText(1, "new line\r\n"); }), kDiskFull);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("cannot put DESC.TXT back as it was"), std::string::npos) << warning;
  CloseFile(1);
}

TEST_F(SystemFailuresTest, AppendedFileThatCannotBeCutOnCloseIsClosedWithAWarning) {
  WriteFile("DESC.TXT", "old\r\n\x1A\x1A\x1A\x1A\x1A");
  const ScopedSystemCall fail(&SystemCalls::FTruncate, TruncateFails);
  OpenFile(1, "DESC.TXT", FileMode::kAppend);
  WriteText(1, "new");
  ::testing::internal::CaptureStderr();
  CloseFile(1);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("cannot cut DESC.TXT after its last line"), std::string::npos) << warning;
  EXPECT_EQ(OpenFileCount(), 0);
  // What was written is there; the end marks after it could not be cut off.
  EXPECT_EQ(ReadFile("DESC.TXT"), "old\r\nnew\x1A\x1A");
}

TEST_F(SystemFailuresTest, ReadFaultRaises72AndStatusFaultClosesTheDescriptor) {
  WriteFile("FILE_ID.DIZ", "a line\r\n");
  {
    const ScopedSystemCall fail(&SystemCalls::PRead, [](int, void*, size_t, off_t) -> ssize_t {
      errno = EIO;
      return -1;
    });
    OpenFile(1, "FILE_ID.DIZ", FileMode::kInput);
    EXPECT_EQ(ErrorOf([] { ReadLine(1); }), kDiskMediaError);
    CloseFile(1);
  }
  const ScopedSystemCall fail(&SystemCalls::FStat, [](int, struct stat*) {
    errno = EIO;
    return -1;
  });
  const ScopedSystemCall counted(&SystemCalls::Close, [](int fd) {
    ++closes;
    return RealSystemCalls().Close(fd);
  });
  EXPECT_EQ(ErrorOf([] { OpenFile(1, "FILE_ID.DIZ", FileMode::kInput); }), kDiskMediaError);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(OpenFileCount(), 0);
}

// The reason a private directory cannot be made is TMPDIR's own state where that is it, also
// where the system reports a refusal.
// Without the system's random source the names still differ from one directory to the next,
// so a second run is not refused a private directory.
TEST_F(SystemFailuresTest, PrivateDirectoriesWithoutARandomSourceStillDiffer) {
  ScopedEnvironmentVariable tmpdir("TMPDIR", directory_.path().string());
  const ScopedSystemCall no_random(&SystemCalls::GetRandom, [](void*, size_t, unsigned) -> ssize_t {
    errno = ENOSYS;
    return -1;
  });
  PrivateDirectory first = MakePrivateDirectory();
  PrivateDirectory second = MakePrivateDirectory();
  EXPECT_NE(first.path, second.path);
  for (PrivateDirectory* directory : {&first, &second}) {
    const std::string made = directory->path;
    const std::string name = fs::path(made).filename().string();
    EXPECT_EQ(name.size(), std::string_view("updesc-").size() + 12) << name;
    EXPECT_EQ(name.find_first_not_of(
                  "updesc-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos)
        << name;
    EXPECT_TRUE(fs::is_directory(made));
    RemovePrivateDirectory(*directory);
  }
}

TEST_F(SystemFailuresTest, PrivateDirectoryThatCannotBeMadeSaysWhy) {
  WriteFile("FILE", "");
  int (*const refusing)(int, const char*, mode_t) = [](int, const char*, mode_t) {
    errno = EACCES;
    return -1;
  };
  const std::string file = (directory_ / "FILE").string();
  struct Case {
    std::string tmpdir;
    bool refused;
    int number;
    std::string detail;
  } cases[] = {
      {"/nonexistent", false, kPathNotFound,
       "cannot make a private directory in /nonexistent: it does not exist"},
      {"/nonexistent", true, kPathNotFound,
       "cannot make a private directory in /nonexistent: it does not exist"},
      {file, false, kPathNotFound,
       "cannot make a private directory in " + file + ": it is not a directory"},
      {directory_.path().string(), true, kPathFileAccessError,
       "cannot make a private directory in " + directory_.path().string() + ": Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir + (c.refused ? ", refused" : ""));
    ScopedEnvironmentVariable tmpdir("TMPDIR", c.tmpdir);
    const ScopedSystemCall calls(&SystemCalls::MakeDirectoryAt,
                                 c.refused ? refusing : RealSystemCalls().MakeDirectoryAt);
    ExpectRunTimeError({c.number, Place::kRunCommand, c.detail}, [] { MakePrivateDirectory(); });
  }
}

// A name that another user's directory takes first is theirs: the run goes on to another name,
// and nothing of the run, its guardian included, removes that directory.
TEST_F(SystemFailuresTest, PrivateDirectoryNameTakenFirstIsLeftToItsOwner) {
  const ScopedEnvironmentVariable tmpdir("TMPDIR", directory_.path().string());
  taken_name.clear();
  const ScopedSystemCall calls(&SystemCalls::MakeDirectoryAt,
                               [](int base, const char* name, mode_t mode) {
                                 if (!taken_name.empty()) {
                                   return RealSystemCalls().MakeDirectoryAt(base, name, mode);
                                 }
                                 taken_name = name;
                                 RealSystemCalls().MakeDirectoryAt(base, name, mode);
                                 errno = EEXIST;
                                 return -1;
                               });
  PrivateDirectory directory = MakePrivateDirectory();
  ASSERT_FALSE(taken_name.empty());
  const fs::path theirs = directory_ / taken_name;
  EXPECT_NE(fs::path(directory.path).filename(), taken_name);
  WriteFile(theirs / "THEIRS", "");
  RemovePrivateDirectory(directory);
  // The guardian removes what it still watches as it ends.
  EndChildPrograms();
  ASSERT_TRUE(fs::is_directory(theirs));
  EXPECT_EQ(NamesIn(theirs), (std::set<std::string>{"THEIRS"}));
}

// The step of the private directory's removal that fails, and the entry it fails on.
enum class Step { kStatus, kOpen, kNames, kUnlink, kRemoveFolder };
Step failing_step;
std::string_view failing_name;
int failing_folder = -1;  // the descriptor the failing folder was opened on

bool FailsOn(Step step, const char* name) {
  return step == failing_step && fs::path(name).filename() == failing_name;
}

int FailWithIoError() {
  errno = EIO;
  return -1;
}

SystemCalls FailingRemoval() {
  SystemCalls calls = RealSystemCalls();
  calls.FStatAt = [](int directory, const char* name, struct stat* status, int flags) {
    if (FailsOn(Step::kStatus, name)) return FailWithIoError();
    return RealSystemCalls().FStatAt(directory, name, status, flags);
  };
  calls.OpenAt = [](int directory, const char* name, int flags, mode_t mode) {
    if (FailsOn(Step::kOpen, name)) return FailWithIoError();
    const int fd = RealSystemCalls().OpenAt(directory, name, flags, mode);
    if (FailsOn(Step::kNames, name)) failing_folder = fd;
    return fd;
  };
  calls.GetDents64 = [](int fd, void* buffer, size_t size) -> ssize_t {
    if (fd == failing_folder) return FailWithIoError();
    return RealSystemCalls().GetDents64(fd, buffer, size);
  };
  calls.UnlinkAt = [](int directory, const char* name, int flags) {
    if (FailsOn((flags & AT_REMOVEDIR) != 0 ? Step::kRemoveFolder : Step::kUnlink, name)) {
      return FailWithIoError();
    }
    return RealSystemCalls().UnlinkAt(directory, name, flags);
  };
  return calls;
}

std::set<std::string> TreeUnder(const fs::path& directory) {
  std::set<std::string> paths;
  if (!fs::exists(directory)) return paths;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    paths.insert(fs::relative(entry.path(), directory).string());
  }
  return paths;
}

// A step of the private directory's removal that fails is reported, and the rest is removed all
// the same, by the run and then by its guardian, which tries where the run could not.
TEST_F(SystemFailuresTest, PrivateDirectoryRemovalGoesOnPastAFailure) {
  struct Case {
    const char* label;
    Step step;
    std::string_view name;
    std::string action;  // then the path
    std::set<std::string> left;
  } cases[] = {
      {"the status of a file", Step::kStatus, "B", "cannot remove", {"B"}},
      {"the removal of a file", Step::kUnlink, "B", "cannot remove", {"B"}},
      {"the opening of a folder", Step::kOpen, "SUB", "cannot clear", {"SUB", "SUB/I", "SUB/J"}},
      {"the listing of a folder", Step::kNames, "SUB", "cannot clear", {"SUB", "SUB/I", "SUB/J"}},
      {"the removal of an emptied folder", Step::kRemoveFolder, "SUB", "cannot remove", {"SUB"}},
  };
  const ScopedEnvironmentVariable tmpdir("TMPDIR", directory_.path().string());
  const ScopedSystemCalls scoped(FailingRemoval());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    failing_step = c.step;
    failing_name = c.name;
    failing_folder = -1;
    // The guardian takes the calls in use, and what they fail on, when it starts.
    EndChildPrograms();
    PrivateDirectory directory = MakePrivateDirectory();
    const std::string made = directory.path;
    for (const char* name : {"A", "B", "SUB/I", "SUB/J", "Z"}) {
      fs::create_directories(fs::path(made + "/" + name).parent_path());
      WriteFile(made + "/" + name, "");
    }
    ExpectRunTimeError({kDiskMediaError, Place::kRunCommand,
                        c.action + " " + made + "/" + std::string(c.name) + ": Input/output error"},
                       [&] { RemovePrivateDirectory(directory); });
    EXPECT_EQ(TreeUnder(made), c.left);
    fs::remove_all(made);
  }
  EndChildPrograms();
}

}  // namespace
}  // namespace support
