// Child programs started without a shell, with stand-in scripts on PATH: which programs are
// trusted, arguments, output file, environment, session, what they leave running, and the time
// and file-size limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/children.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/posix/system_calls.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/skip.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::ProcessEndsWithin;
using testing_support::ReadFile;
using testing_support::ScopedEnvironmentVariable;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;

int NoPidfds(pid_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

// While alive, pidfd_open is the kernel's, or as on a kernel without it: the wait then falls back
// to looking at the child.
auto Pidfds(bool available) {
  return posix::ScopedSystemCall(&posix::SystemCalls::PidfdOpen,
                                 available ? posix::RealSystemCalls().PidfdOpen : NoPidfds);
}

// As on a kernel that lists no process's children in /proc.
int OpenWithoutChildrenLists(const char* path, int flags, mode_t mode) {
  if (std::string_view(path).ends_with("/children")) {
    errno = ENOENT;
    return -1;
  }
  return posix::RealSystemCalls().Open(path, flags, mode);
}

// Generous limits for children that end by themselves.
constexpr ChildLimits kLimits{
    .max_file_bytes = 1 << 20, .max_seconds = 60, .withheld_variables = {}};

class ChildTest : public ::testing::Test {
 protected:
  ChildTest() {
    fs::create_directory(bin_);
    // Whatever the umask: a folder others may write would be skipped.
    fs::permissions(bin_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  RunOutcome Run(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& stdout_file, ChildLimits limits = kLimits) {
    return RunCommand(program, arguments, stdout_file, limits);
  }

  // "hang", a child that never ends by itself: the shell waits to open a FIFO that nobody
  // writes, with no process of its own that a kill from outside could end (a stray SIGKILL of
  // a `sleep` ends the script early, and sh says "Killed").
  void WriteHang() { WriteScript(bin_, "hang", "[ -p NEVER ] || mkfifo NEVER\nexec < NEVER\n"); }

  // Runs "hang" under `limits` and returns how long the run took; checks that the child was
  // ended by the limit, as the program itself reports it.
  std::chrono::nanoseconds RunHang(const ChildLimits& limits) {
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("hang", {}, "", limits), RunOutcome::kStarted);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "updesc: hang did not end within " + std::to_string(limits.max_seconds) +
                  " s and was stopped\n");
    return elapsed;
  }

  // A folder for the end of PATH with a trusted `tool`, which a search that skips falls back to.
  fs::path LaterTool() const {
    const fs::path later = directory_ / "later";
    fs::create_directory(later);
    fs::permissions(later, fs::perms(0755));
    WriteScript(later, "tool", "");
    return later;
  }

  // With PATH `entry`:`later`, `tool` is found in `entry` when `used`, else in `later`, and the
  // line on standard error names `culprit`, a directory others may write.
  static void ExpectSearch(const fs::path& entry, const fs::path& later, bool used,
                           const fs::path& culprit) {
    ScopedEnvironmentVariable path("PATH", entry.string() + ":" + later.string());
    ::testing::internal::CaptureStderr();
    const std::optional<std::string> found = FindProgram("tool");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(found, ((used ? entry : later) / "tool").string());
    EXPECT_EQ(said, used ? ""
                         : "updesc: skipped " + (entry / "tool").string() + " on PATH: " +
                               culprit.string() + ": users other than its owner may write to it\n");
  }

  TempDir directory_{true};
  fs::path bin_ = directory_ / "bin";
  ScopedEnvironmentVariable path_{"PATH", bin_.string() + ":/usr/local/bin:/usr/bin:/bin"};
};

TEST_F(ChildTest, ArgumentsArriveUnchangedAndNoShellSeesThem) {
  WriteScript(bin_, "args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  const std::vector<std::string> arguments = {"a;touch X", "$(touch X)", "`touch X`", "-rf",
                                              "a b",       "",           "|touch Y",  "*"};
  EXPECT_EQ(Run("args", arguments, "ARGS.TXT"), RunOutcome::kStarted);
  std::string expected;
  for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
  EXPECT_EQ(ReadFile("ARGS.TXT"), expected);
  EXPECT_FALSE(fs::exists("X"));
  EXPECT_FALSE(fs::exists("Y"));
}

TEST_F(ChildTest, OutputFileReplacesALinkOfAnyCaseWithoutTouchingItsTarget) {
  WriteScript(bin_, "report", "echo report\n");
  WriteFile("target.txt", "keep");
  fs::create_symlink("target.txt", "av.upl");
  Run("report", {}, "AV.UPL");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("av.upl")));
  EXPECT_EQ(ReadFile("av.upl"), "report\n");
  EXPECT_EQ(ReadFile("target.txt"), "keep");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"av.upl", "bin", "target.txt"}));
}

TEST_F(ChildTest, WithoutAnOutputFileTheOutputIsDiscarded) {
  WriteScript(bin_, "talk", "echo words\n");
  EXPECT_EQ(Run("talk", {}, ""), RunOutcome::kStarted);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(ChildTest, OutputFileThatCannotBeMadeRaisesAndStartsNothing) {
  WriteScript(bin_, "touching", "touch RAN\n");
  testing_support::ExpectRunTimeError(kPathNotFound, [&] { Run("touching", {}, "NODIR/OUT.TXT"); });
  EXPECT_FALSE(fs::exists("RAN"));
}

TEST_F(ChildTest, MissingProgramIsReportedAndLeavesTheOutputFile) {
  WriteFile("OUT.TXT", "before");
  EXPECT_EQ(Run("no-such-program-here", {}, "OUT.TXT"), RunOutcome::kNotFound);
  EXPECT_EQ(ReadFile("OUT.TXT"), "before");
}

TEST_F(ChildTest, FindsOnlyRegularExecutableFilesOnThePath) {
  const fs::path later = directory_ / "later";
  fs::create_directory(later);
  WriteScript(bin_, "tool", "");
  WriteFile(bin_ / "shadowed", "not executable");
  WriteScript(later, "shadowed", "");
  fs::create_directory(bin_ / "adir");
  WriteFile(bin_ / "plain", "not executable");
  ScopedEnvironmentVariable path("PATH", ":" + bin_.string() + "::" + later.string());
  struct Case {
    const char* program;
    std::optional<std::string> found;
  } cases[] = {
      {"tool", (bin_ / "tool").string()},
      {"shadowed", (later / "shadowed").string()},
      {"plain", std::nullopt},
      {"adir", std::nullopt},
      {"", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(FindProgram(c.program), c.found);
  }
  const std::string absolute = (bin_ / "tool").string();
  EXPECT_EQ(FindProgram(absolute), absolute);
  // An empty PATH entry is not the current directory, where the uploads are.
  WriteScript(".", "here", "");
  EXPECT_EQ(FindProgram("here"), std::nullopt);
}

// ".", "./x" and "x" would all mean the current directory, where the uploads are.
TEST_F(ChildTest, RelativePathEntriesAreNeverSearched) {
  fs::create_directory("tools");
  WriteScript(".", "here", "");
  WriteScript("tools", "here", "");
  const std::vector<std::string> relative = {".",
                                             "./",
                                             "tools",
                                             "./tools",
                                             "tools/../tools",
                                             "../" + directory_.path().filename().string(),
                                             // From the root it would name the folder.
                                             (directory_ / "tools").string().substr(1)};
  for (const std::string& path : relative) {
    SCOPED_TRACE(path);
    ScopedEnvironmentVariable variable("PATH", path + ":" + bin_.string());
    EXPECT_EQ(FindProgram("here"), std::nullopt);
  }
  ScopedEnvironmentVariable absolute("PATH", "/nonexistent:" + (directory_ / "tools").string());
  EXPECT_EQ(FindProgram("here"), (directory_ / "tools" / "here").string());
}

// A program that users other than its owner (root or this user) may change is never started:
// the search says on standard error what it skipped and why, and goes on. A sticky directory
// keeps others from replacing what is in it.
TEST_F(ChildTest, ProgramsOtherUsersMayChangeAreSkipped) {
  const fs::path later = LaterTool();
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* label;
    unsigned directory_mode;
    unsigned program_mode;
    bool foreign_directory;
    bool foreign_program;
    const char* why;  // empty: the program is used
  } cases[] = {
      {"the owner's own", 0755, 0755, false, false, ""},
      {"in a directory anyone may write", 0777, 0755, false, false,
       ": users other than its owner may write to it"},
      {"in a directory its group may write", 0775, 0755, false, false,
       ": users other than its owner may write to it"},
      {"in a sticky directory anyone may write", 01777, 0755, false, false, ""},
      {"anyone may write it", 0755, 0757, false, false,
       " on PATH: users other than its owner may write to it"},
      {"its group may write it", 0755, 0775, false, false,
       " on PATH: users other than its owner may write to it"},
      {"anyone may write it, in a sticky directory", 01777, 0777, false, false,
       " on PATH: users other than its owner may write to it"},
      {"another user's", 0755, 0755, false, true, " on PATH: it belongs to another user"},
      {"in another user's directory", 0755, 0755, true, false, ": it belongs to another user"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if ((c.foreign_directory || c.foreign_program) && geteuid() != 0) continue;
    const fs::path first = directory_ / ("first" + std::to_string(++number));
    fs::create_directory(first);
    WriteScript(first, "tool", "");
    fs::permissions(first / "tool", fs::perms(c.program_mode));
    fs::permissions(first, fs::perms(c.directory_mode));
    if (c.foreign_program) {
      ASSERT_EQ(chown((first / "tool").c_str(), kNobody, kNobody), 0);
    }
    if (c.foreign_directory) {
      ASSERT_EQ(chown(first.c_str(), kNobody, kNobody), 0);
    }
    ScopedEnvironmentVariable path("PATH", first.string() + ":" + later.string());
    ::testing::internal::CaptureStderr();
    const std::optional<std::string> found = FindProgram("tool");
    const std::string said = ::testing::internal::GetCapturedStderr();
    const bool used = std::string_view(c.why).empty();
    EXPECT_EQ(found, ((used ? first : later) / "tool").string());
    const std::string skipped = (first / "tool").string();
    // The directory's fault names the directory as well.
    const std::string reason =
        c.why[0] == ':' ? " on PATH: " + first.string() + c.why : std::string(c.why);
    EXPECT_EQ(said, used ? "" : "updesc: skipped " + skipped + reason + "\n");
  }
}

// Out of descriptors the search cannot tell whether a program is there: it says so, rather
// than that no archiver is on PATH.
TEST_F(ChildTest, SearchWithoutDescriptorsLeftRaisesTooManyFiles) {
  const fs::path later = LaterTool();
  ScopedEnvironmentVariable path("PATH", later.string());
  const posix::ScopedSystemCall exhausted(
      &posix::SystemCalls::OpenAt, +[](int, const char*, int, mode_t) -> int {
        errno = EMFILE;
        return -1;
      });
  testing_support::ExpectRunTimeError(kTooManyFiles, [] { FindProgram("tool"); });
}

// A directory others may write is named only where it holds the program asked for: on a system
// with such a directory on PATH, a run must not report every archiver it looks for.
TEST_F(ChildTest, DirectoryOthersMayWriteIsNamedOnlyWhereItHoldsTheProgram) {
  const fs::path later = LaterTool();
  const fs::path shared = directory_ / "shared";
  fs::create_directory(shared);
  WriteScript(shared, "other", "");
  fs::permissions(shared, fs::perms(0777));
  ScopedEnvironmentVariable path("PATH", shared.string() + ":" + later.string());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(FindProgram("tool"), (later / "tool").string());
  EXPECT_EQ(FindProgram("missing"), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A link is judged by where it leads: a program reached through a link, or a link of the chain,
// that lies in a directory others may write is skipped, as it would be on PATH itself.
TEST_F(ChildTest, LinksIntoDirectoriesOthersMayWriteAreSkipped) {
  const fs::path later = LaterTool();
  struct Case {
    const char* label;
    unsigned target_mode;  // the mode of the directory the program lies in
    unsigned hop_mode;     // the mode of a directory holding a link between, 0: no such link
    bool used;
  } cases[] = {
      {"to a program in a directory only its owner may write", 0755, 0, true},
      {"to a program in a directory its group may write", 0775, 0, false},
      {"through a link in a directory anyone may write", 0755, 0777, false},
      {"through a link in a directory only its owner may write", 0755, 0755, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path root = directory_ / ("links" + std::to_string(++number));
    const fs::path entry = root / "bin";
    const fs::path target = root / "target";
    fs::create_directories(entry);
    fs::create_directory(target);
    WriteScript(target, "tool", "");
    fs::path first_hop = target / "tool";
    fs::path bad_directory = target;
    if (c.hop_mode != 0) {
      const fs::path hop = root / "hop";
      fs::create_directory(hop);
      fs::create_symlink(target / "tool", hop / "tool");
      fs::permissions(hop, fs::perms(c.hop_mode));
      first_hop = hop / "tool";
      bad_directory = hop;
    }
    fs::create_symlink(first_hop, entry / "tool");
    fs::permissions(target, fs::perms(c.target_mode));
    ExpectSearch(entry, later, c.used, bad_directory);
  }
}

// Every directory from the root down to a PATH entry counts, and so does the one holding an
// entry that is a link: another user could swap a trusted directory for one of theirs in a parent
// anyone may write, or point the link elsewhere.
TEST_F(ChildTest, PathEntriesUnderOrInDirectoriesOthersMayWriteAreSkipped) {
  const fs::path later = LaterTool();
  struct Case {
    const char* label;
    unsigned parent_mode;  // of the directory above the PATH entry
    bool entry_is_link;    // the PATH entry is a link there, to a trusted directory
    bool used;
  } cases[] = {
      {"under a parent anyone may write", 0777, false, false},
      {"under a parent its group may write", 0775, false, false},
      {"under a sticky parent anyone may write", 01777, false, true},
      {"under a parent only its owner may write", 0755, false, true},
      {"a link in a directory anyone may write", 0777, true, false},
      {"a link in a directory only its owner may write", 0755, true, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path parent = directory_ / ("parent" + std::to_string(++number));
    const fs::path trusted = directory_ / ("trusted" + std::to_string(number));
    fs::create_directory(parent);
    fs::create_directory(trusted);
    fs::permissions(trusted, fs::perms(0755));
    WriteScript(trusted, "tool", "");
    const fs::path entry = parent / "bin";
    if (c.entry_is_link) {
      fs::create_directory_symlink(trusted, entry);
    } else {
      fs::create_directory(entry);
      fs::permissions(entry, fs::perms(0755));
      WriteScript(entry, "tool", "");
    }
    fs::permissions(parent, fs::perms(c.parent_mode));
    ExpectSearch(entry, later, c.used, parent);
  }
}

// The process whose next message to the guardian comes after the program is replaced, and the
// folder it lies in.
pid_t swapping_process = 0;
fs::path swapped_folder;

// The system calls of a run during which another user swaps the program it found for one of
// theirs, between the search and the start.
posix::SystemCalls SwappingTheProgramBeforeItStarts() {
  posix::SystemCalls calls = posix::RealSystemCalls();
  calls.SendMsg = [](int socket, const struct msghdr* message, int flags) {
    if (getpid() == swapping_process) {
      swapping_process = 0;
      fs::rename(swapped_folder / "tool", swapped_folder / "tool.checked");
      WriteScript(swapped_folder, "tool", "echo planted\n");
    }
    return posix::RealSystemCalls().SendMsg(socket, message, flags);
  };
  return calls;
}

// What runs is the file the search checked: one put in its place afterwards is not started.
TEST_F(ChildTest, ProgramReplacedAfterTheSearchIsNotWhatRuns) {
  WriteScript(bin_, "tool", "echo checked\n");
  swapped_folder = bin_;
  swapping_process = getpid();
  const posix::ScopedSystemCalls swapping(SwappingTheProgramBeforeItStarts());
  EXPECT_EQ(Run("tool", {}, "OUT.TXT"), RunOutcome::kStarted);
  EXPECT_EQ(swapping_process, 0) << "the program was not swapped";
  EXPECT_EQ(ReadFile("OUT.TXT"), "checked\n");
}

TEST_F(ChildTest, ChildWorksInTheDirectoryItIsGiven) {
  const fs::path elsewhere = directory_ / "elsewhere";
  fs::create_directory(elsewhere);
  WriteScript(bin_, "where", "pwd\ntouch MADE\n");
  const int fd = open(elsewhere.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(RunCommand("where", {}, "WHERE.TXT", kLimits, {.directory = fd}), RunOutcome::kStarted);
  close(fd);
  EXPECT_EQ(ReadFile("WHERE.TXT"), fs::canonical(elsewhere).string() + "\n");
  EXPECT_TRUE(fs::exists(elsewhere / "MADE"));
  EXPECT_FALSE(fs::exists("MADE"));
}

// The child asks the run (its $1) to end, as a board's SIGTERM would, and then never ends by
// itself.
TEST_F(ChildTest, EndSignalDuringTheWaitStopsTheChildAndRaises) {
  WriteScript(bin_, "signaller",
              "echo $$ > CHILD.PID\nsleep 30 &\necho $! >> CHILD.PID\nkill -TERM $1\nwait\n");
  ChildLimits limits = kLimits;
  limits.max_seconds = 20;
  for (const bool pidfd : {true, false}) {
    SCOPED_TRACE(pidfd ? "waiting on a pidfd" : "waiting without one");
    fs::remove("CHILD.PID");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          const auto replaced = Pidfds(pidfd);
          CatchEndSignals();
          std::_Exit(testing_support::ErrorOf(
              [&] { Run("signaller", {std::to_string(getpid())}, "", limits); }));
        },
        ::testing::ExitedWithCode(kInterrupted), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    for (const std::string& pid : Lines(ReadFile("CHILD.PID"))) {
      SCOPED_TRACE("process " + pid);
      EXPECT_TRUE(ProcessEndsWithin(pid, std::chrono::seconds(5)));
    }
  }
}

TEST_F(ChildTest, WithoutPathTheSystemDirectoriesAreSearched) {
  ScopedEnvironmentVariable path("PATH", std::nullopt);
  const std::optional<std::string> found = FindProgram("sh");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(*found == "/usr/local/bin/sh" || *found == "/usr/bin/sh" || *found == "/bin/sh")
      << *found;
}

TEST_F(ChildTest, WithheldVariablesAreNotPassedOn) {
  WriteScript(bin_, "showenv", "env\n");
  ScopedEnvironmentVariable unzip("UNZIP", "-x"), unzipopt("UNZIPOPT", "-x"), arj("ARJ_SW", "-x"),
      similar("UNZIP_KEEP", "kept");
  constexpr std::string_view kWithheld[] = {"UNZIP", "UNZIPOPT", "ARJ_SW"};
  ChildLimits limits = kLimits;
  limits.withheld_variables = kWithheld;
  Run("showenv", {}, "ENV.TXT", limits);
  const std::vector<std::string> lines = Lines(ReadFile("ENV.TXT"));
  for (const std::string& line : lines) {
    EXPECT_NE(line.rfind("UNZIP=", 0), 0u) << line;
    EXPECT_NE(line.rfind("UNZIPOPT=", 0), 0u) << line;
    EXPECT_NE(line.rfind("ARJ_SW=", 0), 0u) << line;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "UNZIP_KEEP=kept"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "PATH=" + bin_.string() + ":/usr/local/bin:/usr/bin:/bin"),
            lines.end());
}

// The processors it may use are the caller's, whichever the guardian that started it keeps to.
TEST_F(ChildTest, ChildHasItsOwnSessionNoTerminalAndEmptyInputAndTheCallersProcessors) {
  WriteScript(bin_, "session",
              "set -- $(cat /proc/$$/stat)\n"
              "echo \"$1 $5 $6 $7\"\n"
              "readlink /proc/$$/fd/0\n"
              "tty\n"
              "if (: < /dev/tty) 2>/dev/null; then echo has-tty; else echo no-tty; fi\n"
              "cat\n"
              "grep Cpus_allowed_list /proc/$$/status\n");
  Run("session", {}, "SESSION.TXT");
  const std::vector<std::string> lines = Lines(ReadFile("SESSION.TXT"));
  ASSERT_EQ(lines.size(), 5u) << ReadFile("SESSION.TXT");
  const std::vector<std::string> own = Lines(ReadFile("/proc/self/status"));
  EXPECT_NE(std::find(own.begin(), own.end(), lines[4]), own.end()) << lines[4];
  std::istringstream ids(lines[0]);
  std::string pid, group, session, terminal;
  ids >> pid >> group >> session >> terminal;
  EXPECT_EQ(group, pid);    // leads its process group
  EXPECT_EQ(session, pid);  // and its session
  EXPECT_EQ(terminal, "0");
  EXPECT_EQ(lines[1], "/dev/null");
  EXPECT_EQ(lines[2], "not a tty");
  EXPECT_EQ(lines[3], "no-tty");
}

// Older kernels have no pidfd_open: the wait then looks at the child every few milliseconds,
// and must still see it end, and still end it at the time limit.
TEST_F(ChildTest, ChildIsSeenEndingAndIsEndedAtTheTimeLimit) {
  WriteScript(bin_, "brief", "sleep 0.2\necho done\n");
  WriteHang();
  for (const bool pidfd : {true, false}) {
    SCOPED_TRACE(pidfd ? "waiting on a pidfd" : "waiting without one");
    const auto replaced = Pidfds(pidfd);
    // The guardian that waits takes the calls in use when it starts.
    EndChildPrograms();
    ChildLimits limits = kLimits;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("brief", {}, "OUT.TXT", limits), RunOutcome::kStarted);
    // Seen ending, long before the limit would have stopped it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ReadFile("OUT.TXT"), "done\n");

    limits.max_seconds = 1;
    const std::chrono::nanoseconds elapsed = RunHang(limits);
    // The limit is kept on the same monotonic clock, in whole milliseconds.
    EXPECT_GE(elapsed, std::chrono::milliseconds(999));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
  }
}

// On a busy machine the child may reach its exec late: its time starts there, not at the
// request.
TEST_F(ChildTest, TheTimeLimitCountsFromTheChildsStart) {
  WriteHang();
  posix::SystemCalls calls = posix::RealSystemCalls();
  calls.ExecveAt = [](int directory, const char* path, char* const arguments[],
                      char* const environment[], int flags) {
    const timespec late{0, 500'000'000};
    nanosleep(&late, nullptr);
    return execveat(directory, path, arguments, environment, flags);
  };
  const posix::ScopedSystemCalls replaced(calls);
  EndChildPrograms();
  ChildLimits limits = kLimits;
  limits.max_seconds = 1;
  EXPECT_GE(RunHang(limits), std::chrono::milliseconds(1499));
}

// A child in the archiver's session, and one that left it for a session of its own and lost its
// parent: neither outlives the archiver.
TEST_F(ChildTest, WhatTheChildLeftRunningIsEndedWithIt) {
  WriteScript(bin_, "leave",
              "sleep 1000 &\necho $! > LEFT.PID\n"
              "setsid -w sh -c 'sleep 1000 & echo $! >> LEFT.PID'\nexit 0\n");
  Run("leave", {}, "");
  const std::vector<std::string> left = Lines(ReadFile("LEFT.PID"));
  ASSERT_EQ(left.size(), 2u);
  for (const std::string& pid : left) {
    SCOPED_TRACE("process " + pid);
    EXPECT_TRUE(ProcessEndsWithin(pid, std::chrono::seconds(1)));
    kill(std::stoi(pid), SIGKILL);
  }
}

// Where the guardian cannot list its children, what stayed in the archiver's session is ended
// with it all the same.
TEST_F(ChildTest, WhatStaysInTheChildsSessionIsEndedWithItWithoutTheListOfChildren) {
  WriteScript(bin_, "leave", "sleep 1000 &\necho $! > LEFT.PID\nexit 0\n");
  {
    const posix::ScopedSystemCall unlisted(&posix::SystemCalls::Open, OpenWithoutChildrenLists);
    EndChildPrograms();
    Run("leave", {}, "");
  }
  const std::vector<std::string> left = Lines(ReadFile("LEFT.PID"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(ProcessEndsWithin(left[0], std::chrono::seconds(1)));
  kill(std::stoi(left[0]), SIGKILL);
  // The next child has a guardian with the system's own calls.
  EndChildPrograms();
}

// A child that spins is ended by its processor-time limit long before its time limit: a stand-in
// that never ends, and the real arj on the damaged ARJs of tests/data, which spin.
TEST_F(ChildTest, ChildThatSpinsIsEndedByItsProcessorTimeLimit) {
  WriteScript(bin_, "spin", "while :; do :; done\n");
  ChildLimits limits = kLimits;
  limits.max_cpu_seconds = 1;
  struct Case {
    const char* label;
    std::string program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a stand-in", "spin", {}},
      {"arj on a cut ARJ", "arj", {"e", "-+", "-y", "-p", "--", "SPIN-CUT.ARJ", "FILE_ID.DIZ"}},
      {"arj on a damaged ARJ", "arj", {"e", "-+", "-y", "-p", "--", "SPIN-BAD.ARJ", "FILE_ID.DIZ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.program == "arj" && !FindProgram("arj")) {
      std::cout << "arj is not installed: " << c.label << " left out\n";
      continue;
    }
    for (const char* name : {"SPIN-CUT.ARJ", "SPIN-BAD.ARJ"}) {
      fs::copy_file(fs::path(UPDESC_SOURCE_DIR) / "tests" / "data" / name, name,
                    fs::copy_options::overwrite_existing);
    }
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(c.program, c.arguments, "", limits), RunOutcome::kStarted);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_NE(said.find("updesc: " + c.program + " used 1 s of processor time and was stopped"),
              std::string::npos)
        << said;
  }
}

// What the child writes to standard error reaches ours line by line through the rule for it, a
// last line without a line end closed; more than a pipe holds is read while the child runs.
TEST_F(ChildTest, StandardErrorIsOursLineByLineThroughTheRule) {
  WriteScript(bin_, "warn",
              "printf 'one \\033[2J\\a\\n\\302\\233two\\r\\nlast' >&2\n");
  WriteScript(bin_, "chatty", "seq 20000 >&2\n");
  ChildLimits limits = kLimits;
  limits.max_seconds = 10;
  ::testing::internal::CaptureStderr();
  Run("warn", {}, "");
  const auto start = std::chrono::steady_clock::now();
  Run("chatty", {}, "", limits);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::vector<std::string> said = Lines(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(said.size(), 3u + 20000u);
  EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + 4),
            (std::vector<std::string>{"one _[2J_", "_two", "last", "1"}));
  EXPECT_EQ(said.back(), "20000");
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// A child that writes to standard error without end is ended at its time limit all the same.
TEST_F(ChildTest, ChildFloodingStandardErrorIsEndedAtTheTimeLimit) {
  WriteScript(bin_, "flood", "yes 'over and over' >&2\n");
  ChildLimits limits = kLimits;
  limits.max_seconds = 1;
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  Run("flood", {}, "", limits);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_TRUE(said.starts_with("over and over\nover and over\n"));
  EXPECT_TRUE(said.ends_with("updesc: flood did not end within 1 s and was stopped\n"));
}

TEST_F(ChildTest, FilesOfTheChildAreLimitedInSize) {
  WriteScript(bin_, "flood", "head -c 100000 /dev/zero\nhead -c 100000 /dev/zero > BIG.BIN\n");
  ChildLimits limits = kLimits;
  limits.max_file_bytes = 1000;
  Run("flood", {}, "OUT.BIN", limits);
  EXPECT_EQ(fs::file_size("OUT.BIN"), 1000u);
  EXPECT_EQ(fs::file_size("BIG.BIN"), 1000u);
}

}  // namespace
}  // namespace support
