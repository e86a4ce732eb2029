// Runs ended by the board's signals, killed outright, or stopped by a write that cannot be made
// (a console nobody reads, a file-size limit, too few descriptors), also while the description
// file is replaced: the archiver and everything it started end with the run, the private
// directory goes, and the description file is the old one or the new one, never a mixture.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/archives.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kOldEntry;
using testing_support::Lines;
using testing_support::NamesIn;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::WriteScript;
using testing_support::ZipOf;
using testing_support::ZipWithDiz;
using EndSignalsTest = testing_support::UpdescRunTest;
using Clock = std::chrono::steady_clock;
using testing_support::HoldsWithin;
using testing_support::ProcessEndsWithin;
using testing_support::ProcessOptions;
using testing_support::ProgramPath;
using testing_support::UpdescBinary;

const std::string kInterruptedReport = "Error 17 at pgm-ctr: 400";

// The lines of `file` once it has `count` of them, waiting at most 10 seconds.
std::vector<std::string> LinesOnceThere(const fs::path& file, std::size_t count) {
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < give_up) {
    std::error_code missing;
    if (fs::exists(file, missing)) {
      std::vector<std::string> lines = Lines(ReadFile(file));
      if (lines.size() >= count) return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

// Shell lines that put what `command` prints in `record` at one go, so that a reader never
// sees part of it.
std::string NotedWhole(const std::string& command, const fs::path& record) {
  const std::string part = "'" + record.string() + ".part'";
  return command + " > " + part + "\nmv " + part + " '" + record.string() + "'\n";
}

// A stand-in archiver that notes its pid, the pid of a child it leaves running, and its current
// directory, then waits.
void WriteWaitingArchiver(const fs::path& bin, const fs::path& record) {
  WriteScript(
      bin, "pkunzip",
      "sleep 1000 &\n" + NotedWhole("printf '%s\\n%s\\n%s\\n' $$ $! \"$PWD\"", record) + "wait\n");
}

TEST_F(EndSignalsTest, EndSignalsStopTheArchiverAndRemoveThePrivateDirectory) {
  const std::string archive = ZipOf({{"FILE_ID.DIZ", "Never read\r\n"}});
  struct Case {
    const char* label;
    const char* name;
    int number;
    bool blocked;  // by the signal mask the run starts with
  } cases[] = {{"SIGTERM", "SIGTERM", SIGTERM, false},
               {"SIGINT", "SIGINT", SIGINT, false},
               {"SIGHUP", "SIGHUP", SIGHUP, false},
               {"SIGTERM the caller blocks", "SIGTERM", SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "DEMO.ZIP", archive);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    const fs::path record = bin_ / (std::string(c.label) + ".record");
    WriteWaitingArchiver(bin_.path(), record);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    if (c.blocked) sigaddset(&blocked, c.number);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    auto run = Start({"DEMO.ZIP", "DESC.TXT", "/D"}, c.name);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    const std::vector<std::string> noted = LinesOnceThere(record, 3);
    ASSERT_EQ(noted.size(), 3u) << "the stand-in never ran";
    const auto signalled = Clock::now();
    // The second signal arrives while the run is ending; it must change nothing.
    kill(run->pid(), c.number);
    kill(run->pid(), c.number);
    EXPECT_EQ(run->Wait(10), 1);
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(2));
    EXPECT_EQ(LastLine(run->Out()), kInterruptedReport) << run->Out();
    EXPECT_NE(run->Err().find(std::string("stopped by ") + c.name), std::string::npos)
        << run->Err();
    EXPECT_TRUE(ProcessEndsWithin(noted[0], std::chrono::seconds(5))) << "the archiver";
    EXPECT_TRUE(ProcessEndsWithin(noted[1], std::chrono::seconds(5))) << "the archiver's child";
    EXPECT_FALSE(fs::exists(noted[2])) << noted[2];
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DEMO.ZIP", "DESC.TXT"}));
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
  }
}

// Under nohup, or started in the background by a script, a run ignores SIGHUP and SIGINT as its
// caller does, and so does its archiver: the run ends with the description.
TEST_F(EndSignalsTest, EndSignalsTheCallerIgnoresAreIgnored) {
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz("Kept on going\n"));
  const fs::path record = bin_ / "record";
  const fs::path go = bin_ / "go";
  StandIn("pkunzip", NotedWhole("echo $$", record) + "while [ ! -e '" + go.string() +
                         "' ]; do sleep 0.02; done\necho 'Kept on going' > FILE_ID.DIZ\n");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_hup {
  }, old_int{};
  sigaction(SIGHUP, &ignore, &old_hup);
  sigaction(SIGINT, &ignore, &old_int);
  auto run = Start({"DEMO.ZIP", "DESC.TXT"}, "ignoring");
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  const std::vector<std::string> noted = LinesOnceThere(record, 1);
  ASSERT_EQ(noted.size(), 1u) << "the stand-in never ran";

  kill(run->pid(), SIGHUP);
  kill(run->pid(), SIGINT);
  kill(std::stoi(noted[0]), SIGHUP);
  WriteFile(go, "");

  EXPECT_EQ(run->Wait(10), 0) << run->Out() << run->Err();
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT").substr(0, 8), "DEMO.ZIP");
  EXPECT_NE(ReadFile(work_ / "DESC.TXT").find("Kept on going"), std::string::npos);
}

// The children /proc lists for process `pid`.
std::vector<std::string> ChildrenOf(int pid) {
  const std::string tid = std::to_string(pid);
  std::istringstream listed(ReadFile("/proc/" + tid + "/task/" + tid + "/children"));
  std::vector<std::string> children;
  for (std::string child; listed >> child;) children.push_back(child);
  return children;
}

// The archiver is a script around another program, as a pkunzip around a DOS emulator is: a
// child in its session, and one that left it (a new session, its parent gone). Whichever of
// updesc and its guardian is killed, the other ends all three and removes the private directory.
// Both killed at once, only the archiver is bound to end with the guardian.
TEST_F(EndSignalsTest, KilledRunOrGuardianLeavesNoProcessAndNoPrivateDirectory) {
  UPDESC_SKIP_WITHOUT("setsid");
  WriteFile(work_ / "DEMO.ZIP", ZipOf({{"FILE_ID.DIZ", "Never read\r\n"}}));
  const fs::path record = bin_ / "record";
  const fs::path escaped = bin_ / "escaped";
  StandIn("pkunzip", "sleep 1000 &\ninner=$!\nsetsid -w sh -c 'sleep 1000 & echo $! > \"$1\"' sh '" +
                         escaped.string() + "'\n" +
                         NotedWhole("printf '%s\\n%s\\n%s\\n' $$ $inner $(cat '" +
                                        escaped.string() + "')",
                                    record) +
                         "wait\n");
  struct Case {
    const char* label;
    bool run_killed;
    bool guardian_killed;
  } cases[] = {{"updesc", true, false},
               {"its guardian", false, true},
               {"updesc and its guardian at once", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(record);
    auto run = Start({"DEMO.ZIP", "DESC.TXT"}, "killed");
    const std::vector<std::string> noted = LinesOnceThere(record, 3);
    ASSERT_EQ(noted.size(), 3u) << "the stand-in never ran";
    EXPECT_FALSE(fs::is_empty(tmp_.path()));
    const std::vector<std::string> guardian = ChildrenOf(run->pid());
    ASSERT_EQ(guardian.size(), 1u) << "the guardian is updesc's one child";
    if (c.guardian_killed) kill(std::stoi(guardian[0]), SIGKILL);
    if (c.run_killed) kill(run->pid(), SIGKILL);
    const int status = run->Wait(10);
    EXPECT_EQ(status == -SIGKILL, c.run_killed) << status;
    const std::size_t bound = c.run_killed && c.guardian_killed ? 1 : noted.size();
    const char* roles[] = {"the archiver", "its child", "the child that left its session"};
    for (std::size_t i = 0; i < bound; ++i) {
      EXPECT_TRUE(ProcessEndsWithin(noted[i], std::chrono::seconds(1))) << roles[i];
    }
    if (bound == noted.size()) {
      EXPECT_TRUE(HoldsWithin(std::chrono::seconds(1), [&] { return fs::is_empty(tmp_.path()); }))
          << "the private directory stays";
    }
    for (const std::string& pid : noted) kill(std::stoi(pid), SIGKILL);
    RemoveWhatKilledRunsLeft();
  }
}

// TMPDIR renamed away while a run works in it, and a directory of that name put in its place:
// the run killed outright, its guardian still removes the private directory where it now is,
// and nothing from the one in its place.
TEST_F(EndSignalsTest, KilledRunsPrivateDirectoryGoesWhereverTmpdirWasMoved) {
  WriteFile(work_ / "DEMO.ZIP", ZipOf({{"FILE_ID.DIZ", "Never read\r\n"}}));
  const fs::path record = bin_ / "record";
  WriteWaitingArchiver(bin_.path(), record);
  const fs::path tmpdir = tmp_ / "t";
  const fs::path moved = tmp_ / "t.old";
  fs::create_directory(tmpdir);
  auto run = Start({"DEMO.ZIP", "DESC.TXT"}, "moved", {.environment = {"TMPDIR=" + tmpdir.string()}});
  const std::vector<std::string> noted = LinesOnceThere(record, 3);
  ASSERT_EQ(noted.size(), 3u) << "the stand-in never ran";
  fs::rename(tmpdir, moved);
  fs::create_directory(tmpdir);
  const fs::path planted = tmpdir / fs::path(noted[2]).filename();
  fs::create_directory(planted);
  kill(run->pid(), SIGKILL);
  EXPECT_EQ(run->Wait(10), -SIGKILL);
  EXPECT_TRUE(ProcessEndsWithin(noted[0], std::chrono::seconds(1))) << "the archiver";
  EXPECT_TRUE(HoldsWithin(std::chrono::seconds(2), [&] { return fs::is_empty(moved); }))
      << "the private directory stays in " << moved;
  EXPECT_TRUE(fs::is_directory(planted));
  kill(std::stoi(noted[1]), SIGKILL);
  fs::remove_all(tmpdir);
  fs::remove_all(moved);
}

// updesc waits for its guardian, which ends once it has cleaned up: a run, with an archiver or
// without, and a listing leave no process behind, not even a zombie, where a board's PID 1
// might never reap it.
TEST_F(EndSignalsTest, RunsLeaveNoChildProcessOfAnyState) {
  testing_support::ChildSubreaper subreaper;
  StandIn("pkunzip", "sleep 1000 &\nprintf 'Packed description\\r\\n' > FILE_ID.DIZ\n");
  WriteFile(work_ / "DEMO.ZIP", testing_support::kDizZip);
  WriteFile(work_ / "NODIZ.ZIP", ZipOf({{"README.TXT", "no description\r\n"}}));
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {"a run with an archiver", {"DEMO.ZIP", "DESC.TXT", "/D"}, 0},
      {"a run without one", {"NODIZ.ZIP", "DESC.TXT", "/D"}, 0},
      {"a listing", {"--listing", "LIST.TXT", "--jobs", "2", "DEMO.ZIP", "NODIZ.ZIP", "DEMO.ZIP"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto run = Run(c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << run.out << run.err;
    EXPECT_EQ(subreaper.Children(), std::vector<int>{});
    subreaper.EndChildren();
  }
}

// A board's shell may end a run's whole process group (a line hung up, a job killed): at any
// moment of a single run or of a listing, a SIGKILL of the group leaves no process and no
// private directory. This process adopts whatever the runs leave, so that nothing escapes the
// count.
TEST_F(EndSignalsTest, GroupKillsAtAnyMomentLeaveNoProcessAndNoPrivateDirectory) {
  testing_support::ChildSubreaper subreaper;
  StandIn("pkunzip", "sleep 1000 &\nprintf 'Packed description\\r\\n' > FILE_ID.DIZ\n");
  std::vector<std::string> listing = {"--listing", "LIST.TXT", "--jobs", "8"};
  for (int i = 0; i < 8; ++i) {
    const std::string name = "F" + std::to_string(i) + ".ZIP";
    WriteFile(work_ / name, testing_support::kDizZip);
    listing.push_back(name);
  }
  WriteFile(work_ / "DEMO.ZIP", testing_support::kDizZip);
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
  } cases[] = {{"a single run", {"DEMO.ZIP", "DESC.TXT", "/D"}}, {"a listing", listing}};
  // Half the kills in the first milliseconds, where the archivers' guardian is started.
  constexpr int kKills = 150;
  std::mt19937 random(32);
  std::uniform_int_distribution<int> anywhere(0, 20000);
  std::uniform_int_distribution<int> early(0, 5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int left = 0;
    for (int kill_number = 0; kill_number < kKills; ++kill_number) {
      auto run = Start(c.arguments, "group");
      const int delay = kill_number % 2 == 0 ? anywhere(random) : early(random);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(-run->pid(), SIGKILL);
      run->Wait(10);
      if (!HoldsWithin(std::chrono::seconds(1), [&] {
            return fs::is_empty(tmp_.path()) && subreaper.LiveChildren().empty();
          })) {
        ++left;
        subreaper.EndChildren();
        RemoveWhatKilledRunsLeft();
      }
    }
    EXPECT_EQ(left, 0) << left << " of " << kKills << " group kills left a process or a directory";
  }
}

TEST_F(EndSignalsTest, KillsAtAnyMomentLeaveTheOldOrTheNewDescriptionFile) {
  // A FILE_ID.DIZ and an old listing large enough that writing the entry takes a while.
  std::string diz;
  for (int i = 0; i < 30; ++i) diz += std::string(30000, static_cast<char>('a' + i % 26)) + "\r\n";
  StandInWritingDiz("pkunzip", diz);
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz(diz));
  std::string old_listing;
  for (int i = 0; old_listing.size() < 64 * 1024; ++i) {
    old_listing +=
        "OLD" + std::to_string(i) + ".ZIP      1234  01-02-94  An entry of yesterday\r\n";
  }
  const std::vector<std::string> arguments = {"DEMO.ZIP", "DESC.TXT", "/D", "/U"};
  WriteFile(work_ / "DESC.TXT", old_listing);
  const auto reference_start = Clock::now();
  auto reference = Start(arguments, "reference");
  ASSERT_EQ(reference->Wait(30), 0) << reference->Out() << reference->Err();
  const std::string new_listing = ReadFile(work_ / "DESC.TXT");
  ASSERT_GT(new_listing.size(), diz.size());

  // The entry is written late in a run, so most kills land in the second half of the time a run
  // takes. That time is learnt as the loop goes: on a busy machine it can change tenfold.
  double run_micros =
      std::chrono::duration<double, std::micro>(Clock::now() - reference_start).count();
  std::mt19937 random(14);
  std::uniform_real_distribution<double> share(0.3, 1.3);
  const auto stop = Clock::now() + std::chrono::seconds(20);
  int runs = 0, old_kept = 0, replaced = 0, ended_by_signal = 0, named_leftovers = 0,
      private_leftovers = 0;
  for (; runs < 300 && Clock::now() < stop; ++runs) {
    const int signal_number = runs % 2 == 0 ? SIGKILL : SIGTERM;
    SCOPED_TRACE("run " + std::to_string(runs) +
                 (signal_number == SIGKILL ? ", SIGKILL" : ", SIGTERM"));
    WriteFile(work_ / "DESC.TXT", old_listing);
    auto run = Start(arguments, "loop");
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::micro>(run_micros * share(random)));
    kill(run->pid(), signal_number);
    const int status = run->Wait(30);
    if (status != 0) ++ended_by_signal;
    run_micros = std::max(200.0, run_micros * (status == 0 ? 0.85 : 1.1));
    const std::string after = ReadFile(work_ / "DESC.TXT");
    if (after == old_listing) {
      ++old_kept;
    } else if (after == new_listing) {
      ++replaced;
    } else {
      ADD_FAILURE() << "the description file is neither: " << after.size() << " bytes";
    }
    if (!HoldsWithin(std::chrono::seconds(1), [&] { return fs::is_empty(tmp_.path()); })) {
      ADD_FAILURE() << "the private directory stays";
      ++private_leftovers;
      RemoveWhatKilledRunsLeft();
    }
    std::set<std::string> names = WorkFiles();
    names.erase("DEMO.ZIP");
    names.erase("DESC.TXT");
    // Only a SIGKILL between naming the new file and renaming it leaves that name.
    for (const std::string& name : names) {
      EXPECT_EQ(signal_number, SIGKILL) << name;
      EXPECT_EQ(name.rfind(".updesc-", 0), 0u) << name;
      fs::remove(work_ / name);
      ++named_leftovers;
    }
    if (signal_number == SIGTERM && status == 1) {
      EXPECT_EQ(LastLine(run->Out()), kInterruptedReport);
    }
  }
  EXPECT_GT(ended_by_signal, 0);
  EXPECT_GT(old_kept, 0);
  std::cout << runs << " runs killed: " << old_kept << " kept the old file, " << replaced
            << " had the new one, " << ended_by_signal << " ended by the signal, "
            << named_leftovers << " left a named new file, " << private_leftovers
            << " left their private directory\n";
}

// A write the run cannot make ends it as a write error does: status 1, the report (on standard
// error where standard output is what failed), the description file as it was, and nothing left;
// the private directory has been made by then. The entry is longer than the file-size limit,
// the FILE_ID.DIZ it comes from shorter.
TEST_F(EndSignalsTest, WritesThatFailEndTheRunAndLeaveNothing) {
  UPDESC_SKIP_WITHOUT("prlimit");
  std::string diz;
  for (int i = 0; i < 20; ++i) diz += std::string(190, static_cast<char>('a' + i % 26)) + "\r\n";
  WriteFile(work_ / "DIZ.ZIP", ZipOf({{.name = "FILE_ID.DIZ", .data = diz, .with_crc = true}}));
  StandInWritingDiz("pkunzip", diz);
  const std::vector<std::string> arguments = {"DIZ.ZIP", "DESC.TXT", "/D"};
  std::vector<std::string> limited = {"--fsize=4096", UpdescBinary()};
  limited.insert(limited.end(), arguments.begin(), arguments.end());
  struct Case {
    const char* label;
    std::string program;
    std::vector<std::string> arguments;
    bool reader_gone;
    const char* report;
    const char* reason;
  } cases[] = {
      {"standard output nobody reads", UpdescBinary(), arguments, true, "Error 57 at pgm-ctr: 202\n",
       "updesc: cannot write to standard output: Broken pipe\n"},
      {"a file-size limit", ProgramPath("prlimit"), limited, false, "Error 61 at pgm-ctr: ",
       "File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    ProcessOptions options;
    options.directory = work_.path();
    options.path = bin_.path().string() + ":/usr/bin:/bin";
    options.environment = {"TMPDIR=" + tmp_.path().string()};
    options.stdout_reader_gone = c.reader_gone;
    const auto run = testing_support::RunProgram(c.program, c.arguments, options);
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE((c.reader_gone ? run.err : run.out).find(c.report), std::string::npos)
        << run.out << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DIZ.ZIP", "DESC.TXT"}));
    RemoveWhatKilledRunsLeft();
  }
}

// With too few descriptors a run ends one way or the other, and leaves nothing: also where it
// has run out of them by the time the private directory is to be removed.
TEST_F(EndSignalsTest, DescriptorLimitsLeaveNothing) {
  UPDESC_SKIP_WITHOUT("prlimit");
  StandInWritingDiz("pkunzip", "Written by the stand-in\r\n");
  WriteFile(work_ / "DEMO.ZIP", ZipOf({{"FILE_ID.DIZ", "Replaced by the stand-in\r\n"}}));
  for (int limit = 4; limit <= 12; ++limit) {
    SCOPED_TRACE("--nofile=" + std::to_string(limit));
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    const auto run = RunIn(ProgramPath("prlimit"), {"--nofile=" + std::to_string(limit),
                                                    UpdescBinary(), "DEMO.ZIP", "DESC.TXT", "/D"});
    EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.out << run.err;
    if (run.exit_status == 1) {
      EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
    }
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << run.err;
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DEMO.ZIP", "DESC.TXT"}));
    RemoveWhatKilledRunsLeft();
  }
}

}  // namespace
