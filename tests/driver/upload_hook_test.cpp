// The example upload hook run end to end with the built updesc: the sample upload's entry, an
// upload without a description, each user's own work directory, and the calls the hook refuses
// before updesc could misread them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::IsDemoEntry;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::TodayShort;
using testing_support::WriteFile;

constexpr uid_t kNobody = 65534;

// A stored one-member ZIP without FILE_ID.DIZ: nothing for an archiver to extract.
std::string ZipWithoutDiz() {
  return testing_support::ZipOf({{.name = "README.TXT",
                                  .data = "Nothing to describe.\r\n",
                                  .date = testing_support::DosDate(1994, 1, 2)}});
}

// The name `id -un` gives, or the number where the user has none.
std::string UserName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

// The board's directory is the work directory.
class UploadHookTest : public testing_support::UpdescRunTest {
 protected:
  void SetUp() override { fs::create_directory(work_ / "upload"); }

  // The hook run by the board from its own directory, with relative names as a board may give.
  ProcessResult RunHook(const std::vector<std::string>& arguments,
                        std::vector<std::string> environment = {}) {
    for (std::string variable :
         {"UPDESC=" + testing_support::UpdescBinary(), "UPDESC_WORK=" + (work_ / "work").string(),
          std::string("UPDESC_CHILD_TIMEOUT=60")}) {
      if (!Sets(environment, variable)) environment.push_back(variable);
    }
    std::vector<std::string> sh_arguments = {Hook()};
    sh_arguments.insert(sh_arguments.end(), arguments.begin(), arguments.end());
    return RunIn("/bin/sh", sh_arguments, {.environment = environment});
  }

  // True when `environment` already sets the variable that `assignment` names.
  static bool Sets(const std::vector<std::string>& environment, const std::string& assignment) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    for (const auto& entry : environment) {
      if (entry.rfind(name, 0) == 0) return true;
    }
    return false;
  }

  static std::string Hook() {
    return (fs::path(UPDESC_SOURCE_DIR) / "examples" / "upload-hook.sh").string();
  }
};

// A board directory with dots and blanks in it (a Linux board's "files.d/new uploads") is taken
// as any other.
TEST_F(UploadHookTest, SampleUploadGetsItsEntryFromAWorkDirectoryOfItsNode) {
  UPDESC_SKIP_WITHOUT_ANY_OF("unzip", "7zz", "bsdtar");
  struct Placement {
    std::string directory;
    std::string desc_name;
    std::string node;
  };
  for (const Placement& place : {Placement{"upload", "DESC.TXT", "3"},
                                 Placement{"files.d/new uploads", "Desc File.txt", "4"}}) {
    SCOPED_TRACE(place.directory);
    fs::create_directories(work_ / place.directory);
    const fs::path archive = work_ / place.directory / "DEMO.ZIP";
    const fs::path descfile = work_ / place.directory / place.desc_name;
    fs::copy_file(fs::path(UPDESC_SOURCE_DIR) / "examples" / "DEMO.ZIP", archive);
    // The board's own files of that name, which a run outside the node's directory would delete.
    const std::string work_diz = "The board's own FILE_ID.DIZ\r\n";
    WriteFile(work_ / "FILE_ID.DIZ", work_diz);
    WriteFile(work_ / place.directory / "FILE_ID.DIZ", work_diz);
    const std::string before = TodayShort();

    ProcessResult result = RunHook(
        {place.directory + "/DEMO.ZIP", place.directory + "/" + place.desc_name, place.node});
    const std::string after = TodayShort();

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Exit Code = 0"), std::string::npos) << result.out;
    EXPECT_EQ(LastLine(result), "upload-hook.sh: the description of " + archive.string() +
                                    " is in " + descfile.string());
    ASSERT_TRUE(fs::exists(descfile)) << result.out << result.err;
    EXPECT_TRUE(IsDemoEntry(ReadFile(descfile), archive, before, after));

    // The archiver worked in the node's directory, and updesc cleared it again.
    const fs::path node = work_ / "work" / ("node-" + place.node);
    ASSERT_TRUE(fs::is_directory(node));
    EXPECT_TRUE(fs::is_empty(node));
    EXPECT_EQ(ReadFile(work_ / "FILE_ID.DIZ"), work_diz);
    EXPECT_EQ(ReadFile(work_ / place.directory / "FILE_ID.DIZ"), work_diz);
  }
}

TEST_F(UploadHookTest, UploadWithoutDescriptionEndsWithStatusOne) {
  const std::string archive_bytes = ZipWithoutDiz();
  WriteFile(work_ / "upload" / "NODIZ.ZIP", archive_bytes);

  // Without a node number the work directory is the call's own and is gone afterwards.
  ProcessResult result = RunHook({"upload/NODIZ.ZIP", "upload/DESC.TXT"});

  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("No Description Found..."), std::string::npos) << result.out;
  EXPECT_EQ(LastLine(result), "upload-hook.sh: " + (work_ / "upload" / "NODIZ.ZIP").string() +
                                  " has no usable description");
  EXPECT_FALSE(fs::exists(work_ / "upload" / "DESC.TXT"));
  EXPECT_EQ(ReadFile(work_ / "upload" / "NODIZ.ZIP"), archive_bytes);
  EXPECT_TRUE(fs::is_empty(work_ / "work"));
}

// A board that rejects an upload on any status but 0 calls the hook with --accept-no-diz: an
// archive without FILE_ID.DIZ then passes, and every failure of updesc still ends with status 1.
TEST_F(UploadHookTest, AcceptNoDizPassesAnArchiveWithoutDescriptionAndNoFailure) {
  WriteFile(work_ / "upload" / "NODIZ.ZIP", ZipWithoutDiz());
  WriteFile(work_ / "upload" / "GOOD.ZIP", testing_support::kDizZip);
  WriteFile(work_ / "upload" / "OTHER.ZIP", testing_support::ZipWithDiz("Hidden description\r\n"));
  WriteFile(work_ / "upload" / "FAKE.ZIP", "No archive at all, whatever its name says.\r\n");
  // GOOD.ZIP's text for every archive: OTHER.ZIP's check fails ("Compression Error!").
  StandInWritingDiz("pkunzip", "Packed description\r\n");

  struct Case {
    std::string archive;
    bool accept_no_diz;
    int status;
    std::string console;    // a line updesc printed
    std::string last_line;  // the hook's, after "upload-hook.sh: "
    bool written;           // the description file
  };
  const std::string ready = " is in ";
  const std::vector<Case> cases = {
      {"NODIZ.ZIP", false, 1, "No Description Found...", " has no usable description", false},
      {"NODIZ.ZIP", true, 0, "No Description Found...", "no description: ", false},
      {"GOOD.ZIP", false, 0, "Exit Code = 0", ready, true},
      {"GOOD.ZIP", true, 0, "Exit Code = 0", ready, true},
      // A DOS board may spell the name in another case than the file system holds it.
      {"good.zip", false, 0, "Exit Code = 0", ready, true},
      {"OTHER.ZIP", false, 1, "Compression Error!", " has no usable description", false},
      {"OTHER.ZIP", true, 1, "Compression Error!", " has no usable description", false},
      {"FAKE.ZIP", true, 1, "Not a ZIP archive!", " has no usable description", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + (c.accept_no_diz ? " with --accept-no-diz" : ""));
    fs::remove(work_ / "upload" / "DESC.TXT");
    std::vector<std::string> arguments = {"upload/" + c.archive, "upload/DESC.TXT", "1"};
    if (c.accept_no_diz) arguments.insert(arguments.begin(), "--accept-no-diz");
    const ProcessResult result = RunHook(arguments);
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    const std::vector<std::string> lines = testing_support::Lines(result.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.console), lines.end()) << result.out;
    const std::string last = LastLine(result);
    EXPECT_EQ(last.rfind("upload-hook.sh: ", 0), 0u) << last;
    EXPECT_NE(last.find(c.last_line), std::string::npos) << last;
    EXPECT_NE(last.find((work_ / "upload" / c.archive).string()), std::string::npos) << last;
    EXPECT_EQ(fs::exists(work_ / "upload" / "DESC.TXT"), c.written);
  }
  // The exact line of the new end, for a board's log.
  const ProcessResult none =
      RunHook({"--accept-no-diz", "upload/NODIZ.ZIP", "upload/DESC.TXT", "1"});
  EXPECT_EQ(LastLine(none), "upload-hook.sh: no description: " +
                                (work_ / "upload" / "NODIZ.ZIP").string() +
                                " holds no FILE_ID.DIZ");
}

// Without UPDESC_WORK (empty is unset) the node directories are the user's own: under
// XDG_RUNTIME_DIR when it is a directory of theirs, else in updesc-USER in TMPDIR.
TEST_F(UploadHookTest, DefaultWorkDirectoryIsTheUsersOwn) {
  WriteFile(work_ / "upload" / "NODIZ.ZIP", ZipWithoutDiz());
  const fs::path runtime = work_ / "runtime";
  const fs::path tmp = work_ / "tmp";
  fs::create_directory(runtime);
  fs::create_directory(tmp);
  fs::create_directory_symlink(runtime, work_ / "runtime-link");
  WriteFile(work_ / "a-file", "");
  const fs::path in_runtime = runtime / "updesc";
  const fs::path in_tmp = tmp / ("updesc-" + UserName());

  struct Case {
    std::string label, runtime_dir;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"runtime directory", runtime.string(), in_runtime},
      {"runtime directory with a slash", runtime.string() + "/", in_runtime},
      {"no runtime directory", "", in_tmp},
      {"missing", (work_ / "gone").string(), in_tmp},
      {"a file", (work_ / "a-file").string(), in_tmp},
      {"a link", (work_ / "runtime-link").string(), in_tmp},
      {"relative", "runtime", in_tmp},
  };
  int node = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string node_name = "node-" + std::to_string(++node);
    ProcessResult result =
        RunHook({"upload/NODIZ.ZIP", "upload/DESC.TXT", std::to_string(node)},
                {"UPDESC_WORK=", "XDG_RUNTIME_DIR=" + c.runtime_dir, "TMPDIR=" + tmp.string()});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_TRUE(fs::is_directory(c.expected / node_name));
    const fs::path other = c.expected == in_tmp ? in_runtime : in_tmp;
    EXPECT_FALSE(fs::exists(other / node_name));
  }
  EXPECT_EQ(fs::status(in_tmp).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Each of these would have updesc run on what the board did not mean, or create a file there.
TEST_F(UploadHookTest, RefusesWhatUpdescCannotTakeWithStatusTwo) {
  WriteFile(work_ / "upload" / "DEMO.ZIP", ZipWithoutDiz());
  WriteFile(work_ / "upload" / "DESC.TXT", "An entry the board wrote.\r\n");
  fs::create_directory(work_ / "elsewhere");
  fs::create_directory_symlink(work_ / "elsewhere", work_ / "work");
  // Another user's directory, named as UPDESC_WORK.
  const fs::path theirs = work_ / "theirs";
  fs::create_directory(theirs);
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  }

  struct Case {
    std::string label;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"one argument", {"upload/DEMO.ZIP"}, {}, "usage:"},
      {"missing archive", {"upload/GONE.ZIP", "upload/DESC.TXT", "1"}, {}, "no such archive"},
      {"node not a number", {"upload/DEMO.ZIP", "upload/DESC.TXT", "../x"}, {}, "number"},
      {"work directory a link", {"upload/DEMO.ZIP", "upload/DESC.TXT", "1"}, {}, "not a link"},
      {"updesc missing",
       {"upload/DEMO.ZIP", "upload/DESC.TXT", "1"},
       {"UPDESC=" + (work_ / "no-updesc").string()},
       "updesc not found"},
  };
  std::vector<Case> all = cases;
  if (as_root) {
    all.push_back({"work directory another user's",
                   {"upload/DEMO.ZIP", "upload/DESC.TXT", "1"},
                   {"UPDESC_WORK=" + theirs.string()},
                   "must be a directory of this user"});
  }
  for (const auto& c : all) {
    SCOPED_TRACE(c.label);
    ProcessResult result = RunHook(c.arguments, c.environment);
    EXPECT_EQ(result.exit_status, 2) << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(work_ / "upload" / "GONE.ZIP"));
    EXPECT_EQ(ReadFile(work_ / "upload" / "DESC.TXT"), "An entry the board wrote.\r\n");
    EXPECT_TRUE(fs::is_empty(work_ / "elsewhere"));
    EXPECT_TRUE(fs::is_empty(theirs));
  }
}

// The default work directory made first by another user (where all may write), or something
// else put in its place: each call works in a fresh directory of its own beside it, says so, and
// removes it again; what stands under the default's name is left as it is.
TEST_F(UploadHookTest, DefaultWorkDirectoryTakenByAnotherUserGivesEachCallAFreshOne) {
  WriteFile(work_ / "upload" / "NODIZ.ZIP", ZipWithoutDiz());
  const fs::path shared = work_ / "shared-tmp";
  const fs::path elsewhere = work_ / "elsewhere";
  fs::create_directory(shared);
  fs::create_directory(elsewhere);
  const fs::path squatted = shared / ("updesc-" + UserName());
  struct Case {
    std::string label;
    std::function<void()> squat;
  };
  std::vector<Case> cases = {
      {"a link to a directory", [&] { fs::create_directory_symlink(elsewhere, squatted); }},
      {"a link to nothing", [&] { fs::create_directory_symlink(work_ / "gone", squatted); }},
      {"a file", [&] { WriteFile(squatted, ""); }},
  };
  if (geteuid() == 0) {
    cases.push_back({"another user's directory", [&] {
                       fs::create_directory(squatted);
                       ASSERT_EQ(chown(squatted.c_str(), kNobody, kNobody), 0);
                     }});
  } else {
    std::cout << "not root: no directory of another user's is made\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.squat();
    for (const std::vector<std::string>& node : {std::vector<std::string>{"2"}, {}}) {
      std::vector<std::string> arguments = {"upload/NODIZ.ZIP", "upload/DESC.TXT"};
      arguments.insert(arguments.end(), node.begin(), node.end());
      const ProcessResult result = RunHook(
          arguments, {"UPDESC_WORK=", "XDG_RUNTIME_DIR=", "TMPDIR=" + shared.string()});
      EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
      EXPECT_NE(result.out.find("No Description Found..."), std::string::npos) << result.out;
      const std::string said = "upload-hook.sh: " + squatted.string() +
                               " is not a directory of this user: working in " +
                               squatted.string() + ".";
      EXPECT_EQ(result.err.rfind(said, 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      // Only what was there before is left.
      std::vector<fs::path> left;
      for (const auto& entry : fs::directory_iterator(shared)) left.push_back(entry.path());
      EXPECT_EQ(left, std::vector<fs::path>{squatted});
      EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    fs::remove(squatted);
  }
}

}  // namespace
