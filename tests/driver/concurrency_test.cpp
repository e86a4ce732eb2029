// Uploads as a Linux board handles them: many runs at once in one directory, runs ended by the
// board's signals or killed outright, kills while the description file is replaced, hostile
// FILE_ID.DIZ members under each extractor, and programs planted where PATH should not look.
// Each test runs the built program and checks what is left: descriptions, processes, files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/archives.h"
#include "testing/byte_builder.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/process.h"
#include "testing/zip_image.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ByteBuilder;
using testing_support::DosDate;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ToolInstalled;
using testing_support::WriteFile;
using testing_support::WriteScript;

using Clock = std::chrono::steady_clock;

const std::string kInterruptedReport = "Error 17 at pgm-ctr: 400";

std::set<std::string> NamesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// ---- Archive bytes --------------------------------------------------------------------------

struct ZipEntry {
  std::string name;
  std::string data;
  bool directory = false;  // made on Unix with a directory's mode, whatever the name says
};

// A stored ZIP with its central directory, CRCs right, so every extractor takes it.
std::string StoredZip(const std::vector<ZipEntry>& entries) {
  std::vector<testing_support::ZipMember> members;
  for (const auto& e : entries) {
    members.push_back(
        {.name = e.name, .data = e.data, .unix_directory = e.directory, .with_crc = true});
  }
  return testing_support::ZipOf(members);
}

// A level-0 LZH member as DOS LHA writes it, or a directory entry.
std::string LzhMember(std::string_view name, std::string_view data, bool directory) {
  const unsigned date = DosDate(1995, 7, 4);
  return directory ? testing_support::LzhDirectoryMember(name, date)
                   : testing_support::LzhMember(0, name, data, date);
}

// ---- Processes ------------------------------------------------------------------------------

// A program started in the background, its output in files.
class Background {
 public:
  Background(const std::vector<std::string>& arguments, const fs::path& directory,
             const std::vector<std::string>& environment, const fs::path& output_prefix)
      : out_(output_prefix.string() + ".out"), err_(output_prefix.string() + ".err") {
    std::vector<std::string> texts = arguments;
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (!SetIn(environment, text)) variables.push_back(text);
    }
    std::vector<char*> argv = Pointers(texts);
    std::vector<char*> envp = Pointers(variables);
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(directory.c_str()) != 0) {
        _exit(126);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Background() {
    if (!ended_) {
      kill(pid_, SIGKILL);
      Wait(10);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }

  // Waits for the end, at most `seconds` (then kills it): the exit status, or minus the signal
  // that ended it.
  int Wait(int seconds) {
    const auto give_up = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= give_up) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  static bool SetIn(const std::vector<std::string>& environment, const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const auto& set : environment) {
      if (set.rfind(name, 0) == 0) return true;
    }
    return false;
  }
  static std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  fs::path out_;
  fs::path err_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// True while /proc shows `pid` as a process that has not ended (a zombie has ended).
bool ProcessAlive(const std::string& pid) {
  const fs::path stat = fs::path("/proc") / pid / "stat";
  std::error_code gone;
  if (!fs::exists(stat, gone)) return false;
  std::string text;
  try {
    text = ReadFile(stat);
  } catch (const std::runtime_error&) {
    return false;
  }
  const std::size_t name_end = text.rfind(')');
  return name_end == std::string::npos || text.compare(name_end + 2, 1, "Z") != 0;
}

bool ProcessEndsWithin(const std::string& pid, std::chrono::milliseconds limit) {
  const auto give_up = Clock::now() + limit;
  while (ProcessAlive(pid)) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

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

std::string LastLine(const std::string& out) {
  std::vector<std::string> lines = Lines(out);
  return lines.empty() ? std::string() : lines.back();
}

// ---- The fixture ----------------------------------------------------------------------------

class ConcurrencyTest : public ::testing::Test {
 protected:
  // updesc started in the work directory with the fixture's own temporary directory; PATH holds
  // the stand-ins and, with `system_programs`, the system's archivers.
  std::unique_ptr<Background> Start(const std::vector<std::string>& arguments,
                                    const std::string& output_name, bool system_programs = true,
                                    std::string path = {}) {
    if (path.empty()) path = bin_.path().string() + (system_programs ? ":/usr/bin:/bin" : "");
    std::vector<std::string> all = {testing_support::UpdescBinary()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return std::make_unique<Background>(
        all, work_.path(),
        std::vector<std::string>{"PATH=" + path, "TMPDIR=" + tmp_.path().string()},
        out_ / output_name);
  }

  TempDir work_;
  TempDir bin_;
  TempDir tmp_;
  TempDir out_;
};

// ---- Many runs at once ----------------------------------------------------------------------

TEST_F(ConcurrencyTest, ManyRunsInOneDirectoryEachDescribeTheirOwnUpload) {
  if (!ToolInstalled("zip")) GTEST_SKIP() << "zip is not installed";
  if (!ToolInstalled("unzip")) GTEST_SKIP() << "unzip is not installed";
  constexpr int kRuns = 32;
  constexpr int kRounds = 3;
  std::set<std::string> expected_names;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < kRuns; ++i) {
      const std::string text = "Upload " + std::to_string(i) + " of round " + std::to_string(round);
      ASSERT_TRUE(testing_support::MakeZip(
          work_.path(), "UP" + std::to_string(i) + ".ZIP",
          {{"FILE_ID.DIZ", text + "\r\n"}, {"README.TXT", "Read me, " + text}}));
    }
    std::vector<std::unique_ptr<Background>> runs;
    for (int i = 0; i < kRuns; ++i) {
      const std::string n = std::to_string(i);
      runs.push_back(Start({"UP" + n + ".ZIP", "DESC" + n + ".TXT", "/D"}, "run" + n,
                           /*system_programs=*/true, "/usr/bin:/bin"));
      expected_names.insert({"UP" + n + ".ZIP", "DESC" + n + ".TXT"});
    }
    for (int i = 0; i < kRuns; ++i) {
      SCOPED_TRACE("run " + std::to_string(i));
      EXPECT_EQ(runs[i]->Wait(60), 0) << runs[i]->Out() << runs[i]->Err();
      const std::string description = ReadFile(work_ / ("DESC" + std::to_string(i) + ".TXT"));
      const std::string own =
          "  Upload " + std::to_string(i) + " of round " + std::to_string(round) + "\r\n";
      EXPECT_NE(description.find(own), std::string::npos) << description;
      EXPECT_EQ(description.find("Upload "), description.rfind("Upload ")) << description;
    }
    EXPECT_EQ(NamesIn(work_.path()), expected_names);
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
  }
}

// ---- Runs ended by signals ------------------------------------------------------------------

// A stand-in archiver that notes its pid, the pid of a child it leaves running, and its current
// directory, then waits.
void WriteWaitingArchiver(const fs::path& bin, const fs::path& record) {
  WriteScript(bin, "pkunzip",
              "sleep 1000 &\n"
              "printf '%s\\n%s\\n%s\\n' $$ $! \"$PWD\" > '" +
                  record.string() + ".part'\nmv '" + record.string() + ".part' '" +
                  record.string() + "'\nwait\n");
}

TEST_F(ConcurrencyTest, EndSignalsStopTheArchiverAndRemoveThePrivateDirectory) {
  const std::string archive = StoredZip({{"FILE_ID.DIZ", "Never read\r\n"}});
  const std::string old_entry = "OLD.ZIP          1234  01-02-94  An entry of yesterday\r\n";
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(work_ / "DEMO.ZIP", archive);
    WriteFile(work_ / "DESC.TXT", old_entry);
    const fs::path record = bin_ / (std::string(c.name) + ".record");
    WriteWaitingArchiver(bin_.path(), record);
    auto run = Start({"DEMO.ZIP", "DESC.TXT", "/D"}, c.name);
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
    EXPECT_EQ(NamesIn(work_.path()), (std::set<std::string>{"DEMO.ZIP", "DESC.TXT"}));
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), old_entry);
  }
}

TEST_F(ConcurrencyTest, KilledRunTakesItsArchiverWithIt) {
  WriteFile(work_ / "DEMO.ZIP", StoredZip({{"FILE_ID.DIZ", "Never read\r\n"}}));
  const fs::path record = bin_ / "record";
  WriteScript(bin_.path(), "pkunzip",
              "echo $$ > '" + record.string() + ".part'\nmv '" + record.string() + ".part' '" +
                  record.string() + "'\nexec sleep 1000\n");
  auto run = Start({"DEMO.ZIP", "DESC.TXT"}, "killed");
  const std::vector<std::string> noted = LinesOnceThere(record, 1);
  ASSERT_EQ(noted.size(), 1u) << "the stand-in never ran";
  kill(run->pid(), SIGKILL);
  EXPECT_EQ(run->Wait(10), -SIGKILL);
  EXPECT_TRUE(ProcessEndsWithin(noted[0], std::chrono::seconds(1)));
  // The private directory of a run killed outright stays, private, under TMPDIR.
  EXPECT_LE(NamesIn(tmp_.path()).size(), 1u);
}

// ---- Kills while the description file is replaced -------------------------------------------

TEST_F(ConcurrencyTest, KillsAtAnyMomentLeaveTheOldOrTheNewDescriptionFile) {
  // A FILE_ID.DIZ and an old listing large enough that writing the entry takes a while.
  std::string diz;
  for (int i = 0; i < 30; ++i) diz += std::string(30000, static_cast<char>('a' + i % 26)) + "\r\n";
  WriteFile(bin_ / "diz-source", diz);
  WriteScript(bin_.path(), "pkunzip", "cp '" + (bin_ / "diz-source").string() + "' FILE_ID.DIZ\n");
  WriteFile(work_ / "DEMO.ZIP", StoredZip({{"FILE_ID.DIZ", "Replaced by the stand-in\r\n"}}));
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
  int runs = 0, old_kept = 0, replaced = 0, ended_by_signal = 0, named_leftovers = 0;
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
    std::set<std::string> names = NamesIn(work_.path());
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
            << named_leftovers << " left a named new file\n";
}

// ---- Hostile archives -----------------------------------------------------------------------

// The path of `program` on the test's PATH.
std::optional<fs::path> Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', at), directories.size());
    const fs::path candidate = fs::path(directories.substr(at, end - at)) / program;
    at = end + 1;
    if (candidate.is_absolute() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

TEST_F(ConcurrencyTest, DirectoryMemberNamedFileIdDizYieldsNothingButItself) {
  for (const char* program : {"zip", "unzip", "7zz", "bsdtar", "arj", "lhasa"}) {
    if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
  }
  // A regular FILE_ID.DIZ first, then members stored under a directory of the same name.
  ASSERT_TRUE(testing_support::MakeZip(work_.path(), "MIXED.ZIP", {{"FILE_ID.DIZ", "top\r\n"}}));
  ASSERT_TRUE(testing_support::MakeZip(
      work_.path(), "MIXED.ZIP",
      {{"FILE_ID.DIZ/FILE_ID.DIZ", "nested description\r\n"}, {"FILE_ID.DIZ/BIG", "big"}}));
  const std::string mixed = ReadFile(work_ / "MIXED.ZIP");
  const std::string directory_zip =
      StoredZip({{"FILE_ID.DIZ", "", true},
                 {"FILE_ID.DIZ/FILE_ID.DIZ", "nested description\r\n"},
                 {"FILE_ID.DIZ/BIG", std::string(4096, 'b')}});
  const std::string directory_lzh =
      LzhMember("FILE_ID.DIZ", "", true) +
      LzhMember("FILE_ID.DIZ\\FILE_ID.DIZ", "nested description\r\n", false) +
      LzhMember("FILE_ID.DIZ\\BIG", std::string(4096, 'b'), false) + std::string(1, '\0');
  // ARJ keeps no name for a directory entry, so only members under the directory can be there.
  ASSERT_TRUE(testing_support::MakeArj(work_.path(), "MIXED.ARJ", {{"FILE_ID.DIZ", "top\r\n"}}));
  ASSERT_TRUE(testing_support::MakeArj(
      work_.path(), "MIXED.ARJ",
      {{"FILE_ID.DIZ/FILE_ID.DIZ", "nested description\r\n"}, {"FILE_ID.DIZ/BIG", "big"}}));
  const std::string mixed_arj = ReadFile(work_ / "MIXED.ARJ");
  struct Case {
    std::string archive;
    const std::string& bytes;
    std::string extractor;
    std::optional<std::string> first_line;  // the description read, or "Compression Error!"
  } cases[] = {
      {"MIXED.ZIP", mixed, "unzip", "top"},
      {"MIXED.ZIP", mixed, "7zz", "top"},
      {"MIXED.ZIP", mixed, "bsdtar", "top"},
      // unzip takes a name without "/" for a file, and makes it empty.
      {"DIRENTRY.ZIP", directory_zip, "unzip", ""},
      {"DIRENTRY.ZIP", directory_zip, "7zz", std::nullopt},
      {"DIRENTRY.ZIP", directory_zip, "bsdtar", std::nullopt},
      {"MIXED.ARJ", mixed_arj, "arj", "top"},
      {"MIXED.ARJ", mixed_arj, "7zz", "top"},
      {"DIR.LZH", directory_lzh, "lhasa", std::nullopt},
      {"DIR.LZH", directory_lzh, "bsdtar", std::nullopt},
      {"DIR.LZH", directory_lzh, "7zz", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " with " + c.extractor);
    fs::remove_all(work_.path());
    fs::create_directory(work_.path());
    WriteFile(work_ / c.archive, c.bytes);
    // The only program on PATH: the extractor, noting what it left in its directory.
    const fs::path only = out_ / ("bin-" + c.archive + "-" + c.extractor);
    const fs::path left = out_ / ("left-" + c.archive + "-" + c.extractor);
    fs::create_directory(only);
    WriteScript(only, c.extractor,
                "'" + Installed(c.extractor)->string() + "' \"$@\" > /dev/null 2>&1\n" +
                    "/usr/bin/find . > '" + left.string() + "'\n");
    auto run = Start({c.archive, "DESC.TXT"}, c.extractor, false, only.string());
    const int status = run->Wait(60);
    const std::vector<std::string> tail = Lines(run->Out());
    if (c.first_line) {
      EXPECT_EQ(status, 0) << run->Out() << run->Err();
      const std::vector<std::string> description = Lines(ReadFile(work_ / "DESC.TXT"));
      ASSERT_EQ(description.size(), 1u);
      EXPECT_EQ(description[0].substr(32),
                (c.first_line->empty() ? "" : " " + *c.first_line) + "\r");
    } else {
      EXPECT_EQ(status, 1) << run->Out() << run->Err();
      ASSERT_GE(tail.size(), 3u);
      EXPECT_EQ(tail[tail.size() - 3], "Compression Error!");
      EXPECT_FALSE(fs::exists(work_ / "DESC.TXT"));
    }
    std::set<std::string> extracted;
    for (const std::string& line : Lines(ReadFile(left))) extracted.insert(line);
    extracted.erase(".");
    EXPECT_LE(extracted.size(), 1u) << ReadFile(left);
    for (const std::string& entry : extracted) {
      EXPECT_TRUE(entry == "./FILE_ID.DIZ" || entry == "./file_id.diz") << entry;
    }
    std::set<std::string> names = NamesIn(work_.path());
    names.erase("DESC.TXT");
    EXPECT_EQ(names, (std::set<std::string>{c.archive}));
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
  }
}

// ---- PATH -----------------------------------------------------------------------------------

TEST_F(ConcurrencyTest, ProgramsPlantedWherePathIsRelativeAreNeverStarted) {
  if (!ToolInstalled("unzip")) GTEST_SKIP() << "unzip is not installed";
  WriteFile(work_ / "DEMO.ZIP", StoredZip({{"FILE_ID.DIZ", "The real description\r\n"}}));
  const fs::path marker = out_ / "PLANTED-RAN";
  const std::string planted =
      "touch '" + marker.string() + "'\nprintf 'Planted\\r\\n' > FILE_ID.DIZ\n";
  WriteScript(work_.path(), "pkunzip", planted);
  fs::create_directory(work_ / "tools");
  WriteScript(work_ / "tools", "pkunzip", planted);
  for (const std::string path :
       {".:/usr/bin:/bin", "tools:/usr/bin:/bin", "./tools:/usr/bin:/bin", ":/usr/bin:/bin"}) {
    SCOPED_TRACE("PATH=" + path);
    fs::remove(work_ / "DESC.TXT");
    auto run = Start({"DEMO.ZIP", "DESC.TXT"}, "planted", true, path);
    EXPECT_EQ(run->Wait(60), 0) << run->Out() << run->Err();
    EXPECT_FALSE(fs::exists(marker));
    const std::string description = ReadFile(work_ / "DESC.TXT");
    EXPECT_NE(description.find("  The real description\r\n"), std::string::npos) << description;
  }
}

}  // namespace
