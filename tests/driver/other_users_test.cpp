// Another local user at work while a board's runs go on: they cannot take over the private
// directory in a temporary directory they may write or that lies in one of theirs, nor get their
// program started from a PATH directory they can swap. The other user is a process of this test,
// or the owner of a directory, under a user ID of no account: that needs root, and elsewhere
// those tests and cases are skipped.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "testing/files.h"
#include "testing/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;
using OtherUsersTest = testing_support::UpdescRunTest;

constexpr uid_t kOtherUser = 65533;

// `act` done again and again by another user, in a process of its own, while the object lives.
class OtherUser {
 public:
  explicit OtherUser(const std::function<void()>& act) {
    pid_ = fork();
    if (pid_ != 0) return;
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(1);
    for (;;) {
      try {
        act();
      } catch (...) {
      }
      if (getppid() == 1) _exit(0);
    }
  }
  ~OtherUser() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

 private:
  pid_t pid_ = -1;
};

// A temporary directory anyone may write and that is not sticky: the other user renames each new
// private directory away and puts one of theirs, holding their own FILE_ID.DIZ, in its place.
// updesc makes its directory in /tmp instead and says why.
TEST_F(OtherUsersTest, PrivateDirectoryCannotBeTakenOverInATmpdirOthersMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to be started";
  const fs::path open_tmp = tmp_ / "open";
  fs::permissions(tmp_.path(), fs::perms(0711));
  fs::create_directory(open_tmp);
  fs::permissions(open_tmp, fs::perms(0777));
  const std::string forged = "Forged by another user\r\n";
  StandIn("pkunzip", "sleep 0.02\nprintf 'Packed description\\r\\n' > FILE_ID.DIZ\n");
  WriteFile(work_ / "DEMO.ZIP", testing_support::kDizZip);
  constexpr int kRuns = 40;
  int taken_over = 0;
  {
    const OtherUser other([&] {
      for (const auto& entry : fs::directory_iterator(open_tmp)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("updesc-") || name.ends_with(".away")) continue;
        std::error_code ignored;
        fs::rename(entry.path(), entry.path().string() + ".away", ignored);
        fs::create_directory(entry.path(), ignored);
        fs::permissions(entry.path(), fs::perms(0777), ignored);
        WriteFile(entry.path() / "FILE_ID.DIZ", forged);
      }
    });
    for (int run_number = 0; run_number < kRuns; ++run_number) {
      const auto run = Run({"DEMO.ZIP", "DESC.TXT"}, {.environment = {"TMPDIR=" + open_tmp.string()}});
      const std::string entry = fs::exists(work_ / "DESC.TXT") ? ReadFile(work_ / "DESC.TXT") : "";
      if (run.exit_status != 0 || entry.find("Packed description") == std::string::npos) {
        ++taken_over;
      }
      EXPECT_NE(run.err.find("updesc: skipped TMPDIR " + open_tmp.string() +
                             ": users other than its owner may write to it; using /tmp"),
                std::string::npos)
          << run.err;
      fs::remove(work_ / "DESC.TXT");
    }
  }
  std::cout << taken_over << " of " << kRuns << " runs lost their private directory\n";
  EXPECT_EQ(taken_over, 0);
  fs::remove_all(open_tmp);
  fs::permissions(tmp_.path(), fs::perms(0700));
}

// A TMPDIR of this user's inside a directory another user may change, as a PATH entry would be:
// they could rename it away while a run works in it, and a guardian looking for the private
// directory by its name would find nothing. It is skipped for /tmp, naming that directory; a
// sticky directory anyone may write does no harm.
TEST_F(OtherUsersTest, TmpdirWhoseWayPassesADirectoryOfAnotherUserIsSkipped) {
  const fs::path open = tmp_ / "open";
  const fs::path theirs = tmp_ / "theirs";
  const fs::path sticky = tmp_ / "sticky";
  for (const fs::path& directory : {open, theirs, sticky}) {
    fs::create_directories(directory / "t");
    fs::permissions(directory / "t", fs::perms::owner_all);
  }
  fs::permissions(open, fs::perms::all);
  fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory_symlink(open / "t", tmp_ / "link");
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  } else {
    std::cout << "not root: no directory of another user's is made\n";
  }
  // Where the private directory was made: the archiver works in it.
  const fs::path worked_in = bin_ / "worked-in";
  StandIn("pkunzip", "pwd -P > '" + worked_in.string() +
                         "'\nprintf 'Packed description\\r\\n' > FILE_ID.DIZ\n");
  WriteFile(work_ / "DEMO.ZIP", testing_support::kDizZip);
  const std::string writable = "users other than its owner may write to it";
  struct Case {
    std::string label;
    fs::path tmpdir;
    std::string skipped;  // why, after "TMPDIR ...: "; empty: not skipped
    bool needs_root;
  };
  const std::vector<Case> cases = {
      {"in a directory others may write", open / "t", open.string() + ": " + writable, false},
      {"in a directory of another user", theirs / "t",
       theirs.string() + ": it belongs to another user", true},
      {"a link to one in a directory others may write", tmp_ / "link",
       open.string() + ": " + writable, false},
      {"in a sticky directory others may write", sticky / "t", "", false},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !as_root) continue;
    SCOPED_TRACE(c.label);
    const auto run = Run({"DEMO.ZIP", "DESC.TXT"}, {.environment = {"TMPDIR=" + c.tmpdir.string()}});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(ReadFile(work_ / "DESC.TXT").find("Packed description"), std::string::npos);
    EXPECT_EQ(run.err, c.skipped.empty() ? ""
                                         : "updesc: skipped TMPDIR " + c.tmpdir.string() + ": " +
                                               c.skipped + "; using /tmp\n");
    std::string private_directory = ReadFile(worked_in);
    if (private_directory.ends_with('\n')) private_directory.pop_back();
    const fs::path base = fs::path(private_directory).parent_path();
    EXPECT_EQ(base, c.skipped.empty() ? c.tmpdir : fs::path("/tmp"));
    fs::remove(work_ / "DESC.TXT");
  }
  for (const fs::path& directory : {open, theirs, sticky}) {
    EXPECT_TRUE(fs::is_empty(directory / "t")) << directory;
    fs::remove_all(directory);
  }
  fs::remove(tmp_ / "link");
}

// A PATH directory of root's with root's archiver, inside a directory anyone may write: the other
// user swaps it for one of theirs, again and again. The entry is skipped, so their program never
// runs as root.
TEST_F(OtherUsersTest, ProgramCannotBeSwappedInAPathEntryUnderADirectoryOthersMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to be started";
  const fs::path parent = tmp_ / "shared";
  const fs::path entry = parent / "bin";
  const fs::path planted = parent / "theirs";
  const fs::path ran = parent / "planted-ran";
  fs::create_directories(entry);
  fs::permissions(entry, fs::perms(0755));
  testing_support::WriteScript(entry, "pkunzip",
                               "printf 'Packed description\\r\\n' > FILE_ID.DIZ\n");
  fs::permissions(tmp_.path(), fs::perms(0711));
  fs::permissions(parent, fs::perms(0777));
  WriteFile(work_ / "DEMO.ZIP", testing_support::kDizZip);
  constexpr int kRuns = 200;
  int planted_runs = 0;
  {
    const OtherUser other([&] {
      std::error_code ignored;
      if (!fs::exists(planted / "pkunzip")) {
        fs::create_directory(planted, ignored);
        testing_support::WriteScript(planted, "pkunzip", "touch '" + ran.string() + "'\n");
      }
      fs::rename(entry, parent / "real", ignored);
      fs::rename(planted, entry, ignored);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      fs::rename(entry, planted, ignored);
      fs::rename(parent / "real", entry, ignored);
    });
    for (int run_number = 0; run_number < kRuns; ++run_number) {
      Run({"DEMO.ZIP", "DESC.TXT"}, {.path = entry.string() + ":/usr/bin:/bin"});
      if (fs::exists(ran)) {
        ++planted_runs;
        fs::remove(ran);
      }
    }
  }
  fs::permissions(tmp_.path(), fs::perms(0700));
  std::cout << planted_runs << " of " << kRuns << " runs started the other user's program\n";
  EXPECT_EQ(planted_runs, 0);
  fs::remove_all(parent);
}

}  // namespace
