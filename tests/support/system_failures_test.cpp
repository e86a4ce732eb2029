// Failures of the system that no real file system produces on demand, made through the table of
// system calls: a truncate or a read that fails, a status that cannot be taken, a private
// directory that cannot be made or wholly removed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/os.h"
#include "support/posix/system_calls.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"

namespace support {
namespace {

using posix::RealSystemCalls;
using posix::ScopedSystemCalls;
using posix::SystemCalls;
namespace fs = std::filesystem;
using testing_support::ErrorOf;
using testing_support::ExpectRunTimeError;
using testing_support::NamesIn;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ReadFile;
using testing_support::WriteFile;

int closes = 0;
int writes_before_full = 0;

SystemCalls Failing(int (*truncate)(int, off_t)) {
  SystemCalls calls = RealSystemCalls();
  calls.FTruncate = truncate;
  return calls;
}

int TruncateFails(int, off_t) {
  errno = EIO;
  return -1;
}

using SystemFailuresTest = testing_support::NumberedFilesTest;

TEST_F(SystemFailuresTest, AppendThatCannotBePutBackSaysSo) {
  WriteFile("DESC.TXT", "old entry\r\n");
  SystemCalls calls = Failing(TruncateFails);
  // The disk is full after the first two bytes of the append.
  writes_before_full = 1;
  calls.PWrite = [](int fd, const void* bytes, size_t count, off_t offset) -> ssize_t {
    if (writes_before_full-- <= 0) {
      errno = ENOSPC;
      return -1;
    }
    return RealSystemCalls().PWrite(fd, bytes, count < 2 ? count : 2, offset);
  };
  const ScopedSystemCalls scoped(calls);
  OpenFile(1, "DESC.TXT", FileMode::kAppend);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ErrorOf([] { WriteText(1, "new line\r\n"); }), kDiskFull);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("cannot put DESC.TXT back as it was"), std::string::npos) << warning;
  CloseFile(1);
}

TEST_F(SystemFailuresTest, AppendedFileThatCannotBeCutOnCloseIsClosedWithAWarning) {
  WriteFile("DESC.TXT", "old\r\n\x1A\x1A\x1A\x1A\x1A");
  const ScopedSystemCalls scoped(Failing(TruncateFails));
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
    SystemCalls calls = RealSystemCalls();
    calls.PRead = [](int, void*, size_t, off_t) -> ssize_t {
      errno = EIO;
      return -1;
    };
    const ScopedSystemCalls scoped(calls);
    OpenFile(1, "FILE_ID.DIZ", FileMode::kInput);
    EXPECT_EQ(ErrorOf([] { ReadLine(1); }), kDiskMediaError);
    CloseFile(1);
  }
  SystemCalls calls = RealSystemCalls();
  calls.FStat = [](int, struct stat*) {
    errno = EIO;
    return -1;
  };
  calls.Close = [](int fd) {
    ++closes;
    return RealSystemCalls().Close(fd);
  };
  const ScopedSystemCalls scoped(calls);
  EXPECT_EQ(ErrorOf([] { OpenFile(1, "FILE_ID.DIZ", FileMode::kInput); }), kDiskMediaError);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(OpenFileCount(), 0);
}

// The reason a private directory cannot be made is TMPDIR's own state where that is it, also
// where the system reports a refusal.
TEST_F(SystemFailuresTest, PrivateDirectoryThatCannotBeMadeSaysWhy) {
  WriteFile("FILE", "");
  SystemCalls refusing = RealSystemCalls();
  refusing.MakeDirectory = [](const char*, mode_t) {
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
       "cannot make a private directory in " + directory_.path().string() +
           ": Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir + (c.refused ? ", refused" : ""));
    ScopedEnvironmentVariable tmpdir("TMPDIR", c.tmpdir);
    const ScopedSystemCalls calls(c.refused ? refusing : RealSystemCalls());
    ExpectRunTimeError({c.number, Place::kRunCommand, c.detail}, [] { MakePrivateDirectory(); });
  }
}

// A step of the private directory's removal that fails is reported, and the rest is removed all
// the same, by the run and then by its guardian, which tries where the run could not.
TEST_F(SystemFailuresTest, PrivateDirectoryRemovalGoesOnPastAFailure) {
  SystemCalls calls = RealSystemCalls();
  calls.UnlinkAt = [](int directory, const char* name, int flags) {
    if (std::string_view(name) == "KEPT") {
      errno = EBUSY;
      return -1;
    }
    return RealSystemCalls().UnlinkAt(directory, name, flags);
  };
  const ScopedSystemCalls scoped(calls);
  // The guardian takes the calls in use when it starts.
  EndChildPrograms();
  const ScopedEnvironmentVariable tmpdir("TMPDIR", directory_.path().string());
  const std::string made = MakePrivateDirectory();
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "KEPT"}) {
    WriteFile(made + "/" + name, "");
  }
  fs::create_directory(made + "/SUB");
  WriteFile(made + "/SUB/I", "");
  ExpectRunTimeError(
      {kPermissionDenied, Place::kRunCommand,
       "cannot remove " + made + "/KEPT: Device or resource busy"},
      [&] { RemovePrivateDirectory(made); });
  EXPECT_EQ(NamesIn(made), std::set<std::string>{"KEPT"});
  EndChildPrograms();
}

}  // namespace
}  // namespace support
