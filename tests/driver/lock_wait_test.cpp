// Runs and listings while another program holds the description file's lock, as `flock DESC.TXT
// command` does: after 5 s one line on standard error names the file, and the wait goes on until
// the lock is free; UPDESC_CHILD_TIMEOUT bounds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/errors.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kOldEntry;
using testing_support::ReadFile;
using testing_support::WriteFile;
using LockWaitTest = testing_support::UpdescRunTest;

const std::string kNotice = "updesc: waiting for DESC.TXT: another program holds its lock\n";

// The lock `flock FILE command` takes, held while alive.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file) : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

TEST_F(LockWaitTest, AWaitOfFiveSecondsIsNamedOnceAndGoesOnUntilTheLockIsFree) {
  WriteFile(work_ / "DEMO.ZIP", testing_support::ZipWithDiz("Fresh description\r\n"));
  StandInWritingDiz("pkunzip", "Fresh description\r\n");
  WriteFile(work_ / "DESC.TXT", kOldEntry);
  HeldLock lock(work_ / "DESC.TXT");
  ASSERT_TRUE(lock.held());
  auto run = Start({"DEMO.ZIP", "DESC.TXT"}, "waiting");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(run->Err(), "") << "a notice before 5 s";
  EXPECT_TRUE(testing_support::HoldsWithin(std::chrono::seconds(5), [&] {
    return run->Err() == kNotice;
  })) << run->Err();
  // Still waiting, the notice not repeated.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
  lock.Release();
  EXPECT_EQ(run->Wait(10), 0) << run->Out() << run->Err();
  EXPECT_EQ(run->Err(), kNotice);
  EXPECT_NE(ReadFile(work_ / "DESC.TXT").find("Fresh description"), std::string::npos);
}

// UPDESC_CHILD_TIMEOUT=N, which shortens the archivers' time limit, bounds the wait to N seconds:
// the run ends with error 70 and the file as it was.
TEST_F(LockWaitTest, TheTimeLimitVariableBoundsTheWait) {
  WriteFile(work_ / "DEMO.ZIP", testing_support::ZipWithDiz("Fresh description\r\n"));
  StandInWritingDiz("pkunzip", "Fresh description\r\n");
  WriteFile(work_ / "PLAIN.ZIP", testing_support::ZipOf({{.name = "README.TXT", .data = "hi"}}));
  // A replacement, an append of the option lines, a listing's append.
  const std::vector<std::vector<std::string>> runs = {{"DEMO.ZIP", "DESC.TXT"},
                                                      {"PLAIN.ZIP", "DESC.TXT", "/D"},
                                                      {"--listing", "DESC.TXT", "DEMO.ZIP"}};
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back() + " " + arguments[1]);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    const HeldLock lock(work_ / "DESC.TXT");
    ASSERT_TRUE(lock.held());
    const auto run = Run(arguments, {.environment = {"UPDESC_CHILD_TIMEOUT=1"}});
    // A listing that wrote nothing ends with 2.
    EXPECT_EQ(run.exit_status, arguments.front() == "--listing" ? 2 : 1) << run.out << run.err;
    EXPECT_TRUE(testing_support::IsErrorReport(LastLine(run), {support::kPermissionDenied}))
        << run.out;
    EXPECT_NE(run.err.find("updesc: waited 1 second for DESC.TXT: another program holds its lock"),
              std::string::npos)
        << run.err;
    EXPECT_LT(run.seconds, 5);
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
  }
}

}  // namespace
