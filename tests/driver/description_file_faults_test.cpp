// A description file that cannot be written: in a missing directory, read-only, on a full disk.
// Each run ends with the report and leaves the file byte for byte, with nothing made beside it.
// And one that is a stream: standard output as a pipe gets the entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/errors.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using support::kDiskFull;
using support::kFileNotFound;
using support::kPathFileAccessError;
using support::kPathNotFound;
using support::kPermissionDenied;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::IsErrorReport;
using testing_support::kOldEntry;
using testing_support::Lines;
using testing_support::NamesIn;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::WriteFile;
using testing_support::ZipOf;
using testing_support::ZipWithDiz;
using DescriptionFileFaultsTest = testing_support::UpdescRunTest;

// Serves as user id and group id alike, in the setpriv options and in the chown below, so a file
// given to it belongs to the very user the program runs as.
constexpr int kNobody = 65534;
bool RunningAsRoot() { return geteuid() == 0; }

// ---- A missing directory ---------------------------------------------------------------------

TEST_F(DescriptionFileFaultsTest, DescriptionFileInAMissingDirectoryEndsWithTheReport) {
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz("Fresh description\r\n"));
  StandInWritingDiz("pkunzip", "Fresh description\r\n");
  auto run = Run({"DEMO.ZIP", "nodir/DESC.TXT", "/D"});
  EXPECT_EQ(run.exit_status, 1);
  // Either of two codes is accepted on the last line of standard output, while standard error has
  // to name the path that could not be written.
  EXPECT_TRUE(IsErrorReport(LastLine(run), {kPathNotFound, kFileNotFound})) << run.out;
  EXPECT_NE(run.err.find("nodir/DESC.TXT"), std::string::npos) << run.err;
  // FILE_ID.DIZ was read in the run's private directory before the write failed; nothing else
  // was made.
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DEMO.ZIP"}));
}

// ---- Read-only files and directories -------------------------------------------------------

// Permissions bind root in no way, so as root the program runs as nobody.
class PermissionTest : public DescriptionFileFaultsTest {
 protected:
  // Run by an ordinary user, the fixture leaves as_nobody_ empty and the permissions of the
  // directories alone. Run by root, it fills as_nobody_ and opens the directories to the other
  // user.
  void SetUp() override {
    if (!RunningAsRoot()) return;
    UPDESC_SKIP_WITHOUT("setpriv");
    // setpriv refuses to change the group id unless told what to do with the supplementary groups.
    // Clearing them also keeps root's groups from granting what the mode bits deny to others.
    as_nobody_ = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                  "--clear-groups"};
    // /bin/true cannot fail by itself, so a non-zero status means that setpriv could not change
    // the user, as in a container without the capabilities for it.
    auto probe = RunIn("/usr/bin/setpriv", Concat(as_nobody_, {"/bin/true"}));
    if (probe.exit_status != 0) {
      GTEST_SKIP() << "running as root and setpriv cannot change the user: " << probe.err;
    }
    // Nobody must be able to enter both directories and make files in the work directory and
    // the temporary one.
    fs::permissions(work_.path(), fs::perms::all);
    // Mode 1777, as /tmp usually has: everyone may add entries, but an unprivileged user cannot
    // remove those of another.
    fs::permissions(tmp_.path(), fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(bin_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  }

  // The first list is taken by value and extended as a copy, so as_nobody_ is unchanged from one
  // run to the next.
  static std::vector<std::string> Concat(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // As root the command becomes setpriv, its three options, the updesc binary, then the arguments.
  // setpriv replaces itself with the program, so the exit status is that of updesc.
  ProcessResult RunUnprivileged(const std::vector<std::string>& arguments) {
    if (as_nobody_.empty()) return Run(arguments);
    return RunIn("/usr/bin/setpriv",
                 Concat(Concat(as_nobody_, {testing_support::UpdescBinary()}), arguments));
  }

  std::vector<std::string> as_nobody_;
};

TEST_F(PermissionTest, UnwritableDescriptionFileIsLeftByteForByte) {
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz("Fresh description\r\n"));
  WriteFile(work_ / "PLAIN.ZIP", ZipOf({{"README.TXT", "hello"}}));
  StandInWritingDiz("pkunzip", "Fresh description\r\n");
  fs::create_directory(work_ / "BBS");
  // The flag `exists` tells whether the file is there before the run, and the run must not change
  // that: a refused new file may not appear, and an old one may not vanish.
  struct Case {
    std::string label;
    std::vector<std::string> arguments;
    fs::path description;  // relative to the work directory
    bool exists;
  } cases[] = {
      {"read-only file replaced", {"DEMO.ZIP", "DESC.TXT"}, "DESC.TXT", true},
      {"read-only file appended to", {"PLAIN.ZIP", "DESC.TXT", "/D", "/U"}, "DESC.TXT", true},
      {"new file in a read-only directory", {"DEMO.ZIP", "BBS/DESC.TXT"}, "BBS/DESC.TXT", false},
  };
  const fs::perms read_only =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous round left BBS without write permission, and an ordinary user could not remove
    // a file from it in that state.
    fs::permissions(work_ / "BBS", fs::perms::owner_all);
    // Removing a file takes write permission on its directory, not on the file. The read-only
    // DESC.TXT of the previous case has to go this way, since an ordinary user could not open it
    // for writing again.
    fs::remove(work_.path() / c.description);
    if (c.exists) {
      WriteFile(work_.path() / c.description, kOldEntry);
      fs::permissions(work_.path() / c.description, read_only);
    }
    // Mode 555: the execute bits let the run pass through the directory, so what it is refused is
    // making the file, not reaching the path.
    fs::permissions(work_ / "BBS", read_only | fs::perms::owner_exec | fs::perms::group_exec |
                                       fs::perms::others_exec);
    auto run = RunUnprivileged(c.arguments);
    EXPECT_EQ(run.exit_status, 1);
    // Every refusal of a permission is 75; 70 is the read-only file system's.
    EXPECT_TRUE(IsErrorReport(LastLine(run), {kPathFileAccessError})) << run.out << run.err;
    EXPECT_EQ(fs::exists(work_.path() / c.description), c.exists);
    if (c.exists) {
      EXPECT_EQ(ReadFile(work_.path() / c.description), kOldEntry);
    }
    EXPECT_TRUE(fs::is_empty(work_ / "BBS"));
    EXPECT_FALSE(fs::exists(work_ / "FILE_ID.DIZ"));
  }
}

// ---- A full disk -----------------------------------------------------------------------------

// A small file system of its own, mounted for one test and always unmounted.
class SmallFileSystem {
 public:
  // A failed mount is kept in mounted_ and not reported here, so a test must ask mounted() first;
  // otherwise it would write to the ordinary file system under the same path.
  explicit SmallFileSystem(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = RunProgram("/usr/bin/env",
                          {"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", at_.string()}, {})
                   .exit_status == 0;
  }
  // As a local of the test body the object goes before the fixture's directories do, also when an
  // ASSERT or a skip leaves the test early.
  ~SmallFileSystem() {
    if (mounted_) RunProgram("/usr/bin/env", {"umount", at_.string()}, {});
  }
  // A copy would unmount the same mount point a second time.
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  // Mounted again read-only; false when that fails.
  bool MakeReadOnly() const {
    // The remount changes the options of the existing mount and keeps its files, so what a test
    // needs there has to be written before.
    return RunProgram("/usr/bin/env", {"mount", "-o", "remount,ro", at_.string()}, {})
               .exit_status == 0;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// A page of listing that ends 20 bytes short of its end: an append in place would get that far
// before the disk is full.
std::string PageOfListing() {
  std::string listing;
  while (listing.size() < 4096) listing += "OLD.ZIP   1234  01-02-94  An entry of yesterday  \r\n";
  // 81 lines of 51 bytes make 4131 bytes. Cutting to 4074 and adding CR LF gives 4076, which is
  // 4096 - 20; the last entry loses its tail but still ends as a line.
  listing.resize(4096 - 20 - 2);
  return listing + "\r\n";
}

// An entry of 30 lines, far more than a page.
std::string LongDiz() {
  std::string diz;
  // 30 lines of 202 bytes are 6060 bytes, which the 20 bytes left in the listing's last page
  // cannot hold.
  for (int i = 0; i < 30; ++i) diz += std::string(200, 'd') + "\r\n";
  return diz;
}

// cat is meant to end with a write error, so its status is not looked at; the free space is. Files
// a test needs on the disk must be written before this call. The path stands in single quotes for
// the shell and must contain none itself.
void FillUp(const fs::path& disk, const fs::path& work) {
  RunProgram("/bin/sh", {"-c", "cat /dev/zero > '" + (disk / "FILL").string() + "'"},
             {work, "", {}, 30});
  ASSERT_EQ(fs::space(disk).available, 0u) << "the disk did not fill up";
}

// `before_report` is the line expected just above the error report, and it shows which way the run
// took: PLAIN.ZIP has no FILE_ID.DIZ and says so, DEMO.ZIP has one and leaves that line empty.
struct FullDiskCase {
  std::string label;
  std::string archive;
  std::string before_report;
};
const FullDiskCase kFullDiskCases[] = {
    {"appended", "PLAIN.ZIP", "No FILE_ID.DIZ found..."},
    {"replaced", "DEMO.ZIP", ""},
};

void ExpectDiskFullReport(const ProcessResult& run, const FullDiskCase& c) {
  EXPECT_EQ(run.exit_status, 1);
  auto lines = Lines(run.out);
  // Guards the index size() - 2 below. A failure returns from this helper alone, and the caller
  // goes on to check the files.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], c.before_report);
  EXPECT_TRUE(IsErrorReport(lines.back(), {kDiskFull})) << run.out << run.err;
}

TEST_F(DescriptionFileFaultsTest, FullDiskLeavesTheDescriptionFileAsItWas) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
  SmallFileSystem disk(work_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string listing = PageOfListing();
  WriteFile(work_ / "disk" / "DESC.TXT", listing);
  // The listing is already in place, and the archives are written outside the small disk, so the
  // description file is what meets the lack of room.
  FillUp(work_ / "disk", work_.path());
  WriteFile(work_ / "PLAIN.ZIP", ZipOf({{"README.TXT", "hello"}}));
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz(LongDiz()));
  StandInWritingDiz("pkunzip", LongDiz());
  for (const FullDiskCase& c : kFullDiskCases) {
    SCOPED_TRACE(c.label);
    ExpectDiskFullReport(Run({c.archive, "disk/DESC.TXT", "/D", "/U"}), c);
    // The listing is not written anew between the cases, so the second one starts from what the
    // first left.
    EXPECT_EQ(ReadFile(work_ / "disk" / "DESC.TXT"), listing);
    // A new file begun beside the old one and not cleaned up would show here as a third name.
    EXPECT_EQ(NamesIn(work_ / "disk"), (std::set<std::string>{"DESC.TXT", "FILL"}));
  }
}

TEST_F(DescriptionFileFaultsTest, ReadOnlyFileSystemEndsWithError70) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
  SmallFileSystem disk(work_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  WriteFile(work_ / "disk" / "DESC.TXT", kOldEntry);
  // If the remount failed, the runs below would simply succeed in writing, so the test stops here.
  ASSERT_TRUE(disk.MakeReadOnly());
  WriteFile(work_ / "PLAIN.ZIP", ZipOf({{"README.TXT", "hello"}}));
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz("Fresh description\r\n"));
  StandInWritingDiz("pkunzip", "Fresh description\r\n");
  struct Case {
    std::string label, archive, description;
  } cases[] = {
      {"appended", "PLAIN.ZIP", "disk/DESC.TXT"},
      {"replaced", "DEMO.ZIP", "disk/DESC.TXT"},
      {"made", "DEMO.ZIP", "disk/NEW.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // These runs keep root's rights: a read-only file system refuses root as well, unlike
    // permission bits.
    const ProcessResult run = Run({c.archive, c.description, "/D"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(IsErrorReport(LastLine(run), {kPermissionDenied})) << run.out << run.err;
    EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(work_ / "disk" / "DESC.TXT"), kOldEntry);
  EXPECT_EQ(NamesIn(work_ / "disk"), (std::set<std::string>{"DESC.TXT"}));
}

// A file the run may write in a directory it may not add to (mode 555) is rewritten in place:
// the room is reserved before the old content changes.
TEST_F(PermissionTest, FullDiskLeavesAFileRewrittenInPlaceAsItWas) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
  SmallFileSystem disk(work_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  // The directory below the mount point keeps FILL out of `lists`, whose mode can then differ from
  // that of the disk's root.
  const fs::path lists = work_ / "disk" / "lists";
  fs::create_directory(lists);
  const std::string listing = PageOfListing();
  WriteFile(lists / "DESC.TXT", listing);
  // As owner the unprivileged user may rewrite the file, while `lists` stays root's, so that user
  // can neither add a new file there nor rename one over the old.
  ASSERT_EQ(chown((lists / "DESC.TXT").c_str(), kNobody, kNobody), 0);
  // Mode 711: the user can pass through to `lists` but cannot list or add anything at the top of
  // the disk.
  fs::permissions(work_ / "disk",
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(lists, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  FillUp(work_ / "disk", work_.path());
  WriteFile(work_ / "PLAIN.ZIP", ZipOf({{"README.TXT", "hello"}}));
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz(LongDiz()));
  StandInWritingDiz("pkunzip", LongDiz());
  for (const FullDiskCase& c : kFullDiskCases) {
    SCOPED_TRACE(c.label);
    ExpectDiskFullReport(RunUnprivileged({c.archive, "disk/lists/DESC.TXT", "/D", "/U"}), c);
    EXPECT_EQ(ReadFile(lists / "DESC.TXT"), listing);
    EXPECT_EQ(NamesIn(lists), (std::set<std::string>{"DESC.TXT"}));
  }
}

// ---- Streams ---------------------------------------------------------------------------------

TEST_F(DescriptionFileFaultsTest, StandardOutputThatIsAPipeGetsTheEntry) {
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz("Fresh description\r\n"));
  StandInWritingDiz("pkunzip", "Fresh description\r\n");
  auto run = Run({"DEMO.ZIP", "/dev/stdout"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  // The entry is searched for within the output, because whatever else the run prints goes to the
  // same pipe.
  const std::string entry =
      Crlf({HeaderLineOf("DEMO.ZIP", work_ / "DEMO.ZIP", "Fresh description")});
  EXPECT_NE(run.out.find(entry), std::string::npos) << run.out << run.err;
}

}  // namespace
