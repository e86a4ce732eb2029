// The archivers get the file the survey read: an upload replaced between the survey and the
// extraction, by another archive or by a FIFO, in a single run's steps and in a listing's, is
// refused at once with the reason, and nothing of what was put in its place is published.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/area_listing_file.h"
#include "driver/child_programs.h"
#include "driver/run_state.h"
#include "driver/run_steps.h"
#include "support/console.h"
#include "support/posix/system_calls.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/library_images.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace driver {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironmentVariable;
using testing_support::TempDir;
using testing_support::WriteFile;

// What is put at the upload's name when the survey closes it: the first descriptor of the upload
// closed after one was read (a listing opens the file to measure it before the survey).
struct Replacement {
  std::string upload;
  ino_t inode = 0;
  std::string put;  // renamed over the upload; empty: nothing is
  bool read = false;
  bool made = false;
};
Replacement& Pending() {
  static Replacement pending;
  return pending;
}

bool IsUpload(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_ino == Pending().inode;
}

ssize_t NotingRead(int fd, void* buffer, size_t count, off_t offset) {
  if (IsUpload(fd)) Pending().read = true;
  return support::posix::RealSystemCalls().PRead(fd, buffer, count, offset);
}

int ReplacingOnClose(int fd) {
  Replacement& pending = Pending();
  if (!pending.put.empty() && pending.read && !pending.made && IsUpload(fd)) {
    pending.made = std::rename(pending.put.c_str(), pending.upload.c_str()) == 0;
  }
  return support::posix::RealSystemCalls().Close(fd);
}

support::posix::SystemCalls ReplacingAfterTheSurvey() {
  support::posix::SystemCalls calls = support::posix::RealSystemCalls();
  calls.PRead = NotingRead;
  calls.Close = ReplacingOnClose;
  return calls;
}

constexpr std::string_view kSurveyed = "The surveyed upload\r\n";
constexpr std::string_view kForeign = "A foreign text here\r\n";  // of the same length

struct ArchiveType {
  std::string upload;
  const char* archiver;
  std::string (*image)(std::string_view diz);
};

std::string ZipImage(std::string_view diz) { return testing_support::ZipWithDiz(diz); }
std::string TarImage(std::string_view diz) {
  return testing_support::TarImage({{.name = "FILE_ID.DIZ", .data = std::string(diz)}});
}

// Walked by the reader and checked by CRC, and read through libarchive and checked by size alone.
const ArchiveType kTypes[] = {{"UP.ZIP", "unzip", ZipImage}, {"UP.TAR", "bsdtar", TarImage}};

enum class Put { kNothing, kAnotherArchive, kFifo };

struct Case {
  std::string label;
  Put put;
  std::string reason;  // on standard error, after the archive's name
};
const Case kCases[] = {
    {"nothing put in its place", Put::kNothing, ""},
    {"another archive with a FILE_ID.DIZ of the same size", Put::kAnotherArchive,
     "was replaced after it was read"},
    {"a FIFO", Put::kFifo, "is not a regular file"},
};

class SurveyedArchiveTest : public ::testing::Test {
 protected:
  // The upload written, and what is to be put in its place made ready beside it.
  void Prepare(const ArchiveType& type, const Case& c) {
    fs::remove(type.upload);
    fs::remove("PUT");
    WriteFile(type.upload, type.image(kSurveyed));
    if (c.put == Put::kAnotherArchive) WriteFile("PUT", type.image(kForeign));
    if (c.put == Put::kFifo) {
      ASSERT_EQ(mkfifo("PUT", 0644), 0);
    }
    struct stat status;
    ASSERT_EQ(stat(type.upload.c_str(), &status), 0);
    Pending() = {
        .upload = type.upload, .inode = status.st_ino, .put = c.put == Put::kNothing ? "" : "PUT"};
  }

  // Runs `steps` for every type and case, the upload made ready for each, and checks that what
  // was to be put in its place was.
  void ForEachCase(const std::function<void(const ArchiveType&, const Case&)>& steps) {
    for (const ArchiveType& type : kTypes) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(type.upload + ", " + c.label);
        Prepare(type, c);
        steps(type, c);
        EXPECT_EQ(Pending().made, c.put != Put::kNothing) << "the upload is replaced";
      }
    }
  }

  TempDir work_{true};
  TempDir tmp_;
  ScopedEnvironmentVariable tmpdir_{"TMPDIR", tmp_.path().string()};
  ScopedEnvironmentVariable path_{"PATH", "/usr/bin:/bin"};
  // An archiver that opened the FIFO would wait for a writer this long, not five minutes.
  ScopedEnvironmentVariable time_limit_{kTimeLimitVariable, "5"};
};

TEST_F(SurveyedArchiveTest, ASingleRunRefusesAnUploadReplacedAfterTheSurvey) {
  UPDESC_SKIP_WITHOUT("unzip", "bsdtar");
  ForEachCase([](const ArchiveType& type, const Case& c) {
    RunState state;
    UploadEnd end;
    std::string console;
    ::testing::internal::CaptureStderr();
    {
      const support::posix::ScopedSystemCalls calls(ReplacingAfterTheSurvey());
      const support::ConsoleCapture capture(console);
      WorkDirectory work;
      end = UploadSteps({type.upload, "DESC.TXT"}, DescriptionFile::kChecked, state, work);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (c.put == Put::kNothing) {
      EXPECT_EQ(end, UploadEnd::kDescribed) << errors;
      EXPECT_EQ(state.DizExtractor, type.archiver);
      ASSERT_EQ(state.LineCount, 1);
      EXPECT_NE(state.DescriptionLines[0].find("The surveyed upload"), std::string::npos);
      return;
    }
    EXPECT_EQ(end, UploadEnd::kNotExtracted);
    EXPECT_TRUE(console.ends_with("Compression Error!\n\nExit Code = 1\n")) << console;
    EXPECT_EQ(errors, "updesc: " + type.upload + " " + c.reason + "\n");
    EXPECT_EQ(state.DizExtractor, "") << "no archiver was started";
    EXPECT_EQ(state.LineCount, 0);
  });
}

TEST_F(SurveyedArchiveTest, AListingRefusesAnUploadReplacedAfterTheSurvey) {
  UPDESC_SKIP_WITHOUT("unzip", "bsdtar");
  ForEachCase([](const ArchiveType& type, const Case& c) {
    FileListing listing;
    {
      const support::posix::ScopedSystemCalls calls(ReplacingAfterTheSurvey());
      listing = ListFile(FileRequest{}, type.upload);
    }
    EXPECT_EQ(listing.entry.find("foreign"), std::string::npos) << listing.entry;
    if (c.put == Put::kNothing) {
      EXPECT_EQ(listing.outcome, FileOutcome::kDescribed);
      EXPECT_NE(listing.entry.find("The surveyed upload"), std::string::npos) << listing.entry;
      return;
    }
    EXPECT_EQ(listing.outcome, FileOutcome::kIncomplete);
    EXPECT_EQ(listing.lines, std::vector<std::string>{"updesc: " + type.upload + ": " + c.reason});
    EXPECT_EQ(listing.entry.find("surveyed"), std::string::npos) << listing.entry;
  });
}

}  // namespace
}  // namespace driver
