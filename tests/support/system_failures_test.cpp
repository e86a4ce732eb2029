// Failures of the system that no real file system produces on demand, made through the table of
// system calls: a truncate or a read that fails, a status that cannot be taken, a kernel
// without pidfds.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "support/errors.h"
#include "support/os.h"
#include "support/posix/system_calls.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"

namespace support {
namespace {

using posix::RealSystemCalls;
using posix::ScopedSystemCalls;
using posix::SystemCalls;
using testing_support::ErrorOf;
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

// Older kernels have no pidfd_open: the wait falls back to looking at the child every few ms,
// and must still see it end, and still end it at the time limit.
TEST_F(SystemFailuresTest, WithoutPidfdsAChildIsAwaitedAndEndedAtItsLimit) {
  SystemCalls calls = RealSystemCalls();
  calls.PidfdOpen = [](pid_t, unsigned) {
    errno = ENOSYS;
    return -1;
  };
  const ScopedSystemCalls scoped(calls);
  ChildLimits limits;
  limits.max_seconds = 1;

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCommand("sh", {"-c", "sleep 0.2; echo done"}, "OUT.TXT", limits),
            RunOutcome::kStarted);
  // Seen ending, not merely stopped by the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(ReadFile("OUT.TXT"), "done\n");

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCommand("sh", {"-c", "sleep 30; echo late"}, "LATE.TXT", limits),
            RunOutcome::kStarted);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_EQ(ReadFile("LATE.TXT"), "");
}

}  // namespace
}  // namespace support
