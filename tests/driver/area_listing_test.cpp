// The listing mode run as a sysop runs it over a file area: one entry per file, in the order
// given, each what a single run writes; every file that did not list well named on standard
// error, whatever the number of jobs; a listing updated in place, night after night.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>

#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::kDizZip;
using testing_support::Lines;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::WriteFile;

// Used as both user id and group id for setpriv; 65534 is what Linux conventionally gives nobody.
constexpr int kNobody = 65534;

// Builds the closing line a listing run writes to standard error. The total is the sum of the
// three counts, so a file belongs to exactly one of them: Summary(1, 1, 1) begins "updesc: 3
// files: 1 with a description", and a total of 1 takes the singular "file".
std::string Summary(int described, int without_diz, int with_problem) {
  const int files = described + without_diz + with_problem;
  return "updesc: " + std::to_string(files) + (files == 1 ? " file: " : " files: ") +
         std::to_string(described) + " with a description, " + std::to_string(without_diz) +
         " without FILE_ID.DIZ, " + std::to_string(with_problem) + " with a problem\n";
}

// An LZH with FILE_ID.DIZ holding `diz` and one more member.
std::string LzhWithDiz(const std::string& diz) {
  const unsigned date = testing_support::DosDate(1994, 3, 15);
  // An LZH archive ends where a header size of zero stands, so the single zero byte closes it
  // after the second member.
  return testing_support::LzhMember(0, "FILE_ID.DIZ", diz, date) +
         testing_support::LzhMember(0, "README.TXT", "hi", date) + std::string(1, '\0');
}

// Compares listing runs with single runs over the same files. Tests either use the real archivers
// on PATH, guarded by the skip macro, or shell scripts in bin_ as the sole programs on PATH, which
// makes the run's output predictable.
class AreaListingTest : public testing_support::UpdescRunTest {
 protected:
  // copy_file without options throws when the target exists, so a name can be copied once per test
  // unless the area is emptied between.
  void CopyDemo(const std::string& name) {
    fs::copy_file(fs::path(UPDESC_SOURCE_DIR) / "examples/DEMO.ZIP", work_ / name);
  }

  // A pkunzip that writes the FILE_ID.DIZ of kDizZip, with no program but its own on PATH,
  // after the shell lines `before`.
  void StandInPkunzip(const std::string& before = "") {
    WriteFile(bin_ / "packed.diz", "Packed description\r\n");
    StandIn("pkunzip",
            before + "exec /bin/cp '" + (bin_ / "packed.diz").string() + "' FILE_ID.DIZ\n");
  }

  RunOptions StandInsOnly(std::vector<std::string> environment = {}) const {
    return {.path = bin_.path().string(), .environment = std::move(environment)};
  }

  // What `updesc FILE ENTRY.TXT options` writes for `file`: into an absent file when it has a
  // FILE_ID.DIZ, else its option lines, under the header line a listing gives it.
  std::string SingleRunEntry(const std::string& file, const std::vector<std::string>& options) {
    // The entry is written outside the work directory, so that it neither joins the area's files
    // nor is picked up by a test that checks what the area holds.
    const fs::path entry = entries_ / "ENTRY.TXT";
    fs::remove(entry);
    std::vector<std::string> arguments = {file, entry.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // A file without a FILE_ID.DIZ fails against an absent entry file. The second run therefore
    // gets an empty file that exists, succeeds, and writes its option lines without a header,
    // which is why the header line is put in front by hand.
    if (Run(arguments).exit_status == 0) return ReadFile(entry);
    WriteFile(entry, "");
    EXPECT_EQ(Run(arguments).exit_status, 0) << file;
    return BareHeader(file) + ReadFile(entry);
  }

  // The header line of a file without a description.
  std::string BareHeader(const std::string& file) {
    // The listing shows names in upper case while the file on disk keeps its own case, so the two
    // are passed separately. The first 32 characters are what a header line without a description
    // consists of.
    return Crlf({HeaderLineOf(Upper(file), work_ / file, "").substr(0, 32)});
  }

  // As root, the runs of `AsTheAreasUser` are nobody's, for whom permissions hold; false, with
  // the reason, when that cannot be done.
  bool CanRunAsAnotherUser(std::string& why) {
    // Root reads files whatever their mode, so an unreadable file can be tested only as somebody
    // else. Any other user is already bound by permissions, and as_nobody_ stays empty, which
    // makes AsTheAreasUser run updesc directly.
    if (geteuid() != 0) return true;
    if (!testing_support::ToolInstalled("setpriv")) {
      why = "running as root without setpriv, which would run updesc as another user";
      return false;
    }
    as_nobody_ = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                  "--clear-groups"};
    // An installed setpriv may still be refused the change of user, as in a restricted container,
    // so it is tried once on /bin/true. On failure as_nobody_ is cleared again, which sends
    // AsTheAreasUser back to the plain run.
    std::vector<std::string> probe = as_nobody_;
    probe.push_back("/bin/true");
    if (RunIn("/usr/bin/setpriv", probe).exit_status != 0) {
      as_nobody_.clear();
      why = "running as root and setpriv cannot change the user";
      return false;
    }
    fs::permissions(work_.path(), fs::perms::all);
    fs::permissions(tmp_.path(), fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(bin_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    return true;
  }

  ProcessResult AsTheAreasUser(const std::vector<std::string>& arguments,
                               const RunOptions& options) {
    if (as_nobody_.empty()) return Run(arguments, options);
    // setpriv takes its own options first and treats what follows as the command, so the order is
    // options, updesc, then the arguments of updesc.
    std::vector<std::string> command = as_nobody_;
    command.push_back(testing_support::UpdescBinary());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunIn("/usr/bin/setpriv", command, options);
  }

  // Removes what the directory holds and not the directory itself, whose permissions
  // CanRunAsAnotherUser may have opened and later runs still need.
  void EmptyTheArea() const {
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry);
  }

  static std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  // Holds ENTRY.TXT of SingleRunEntry, apart from the area.
  testing_support::TempDir entries_;
  // The setpriv options that change the user; empty means that runs are made directly as the
  // current user.
  std::vector<std::string> as_nobody_;
};

// One file of each outcome is listed into a file that already has an entry. The expected text is
// put together from single runs with the same options, so the test fails if the two modes ever
// write an entry differently.
TEST_F(AreaListingTest, ListsEveryFileInOrderAsSingleRunsWouldWriteThem) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  CopyDemo("DEMO.ZIP");
  ASSERT_TRUE(testing_support::MakeZip(work_.path(), "nodiz.zip", {{"README.TXT", "read me"}}));
  WriteFile(work_ / "NOTE.TXT", "not an archive\n");
  WriteFile(work_ / "FILES.BBS", testing_support::kOldEntry);
  const std::vector<std::string> files = {"DEMO.ZIP", "nodiz.zip", "NOTE.TXT"};
  // A file that is no archive has its header line alone.
  const std::string expected = testing_support::kOldEntry + SingleRunEntry("DEMO.ZIP", {"/D", "/U"}) +
                               SingleRunEntry("nodiz.zip", {"/D", "/U"}) + BareHeader("NOTE.TXT");

  std::vector<std::string> arguments = {"--listing", "FILES.BBS", "/D", "/U"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const auto result = Run(arguments);
  // One file with a problem makes the status 1, although the other two are listed and the missing
  // FILE_ID.DIZ of nodiz.zip is no problem by itself.
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "updesc: NOTE.TXT: the type .TXT is not taken\n" + Summary(1, 1, 1));
  EXPECT_EQ(ReadFile(work_ / "FILES.BBS"), expected);
}

// The run with one job sets the reference, and the runs with 8 and 3 jobs must match it byte for
// byte, in the listing and on standard error. Files that fail quickly stand among archives that
// take longer, so results gathered in order of completion would show.
TEST_F(AreaListingTest, GivesTheSameListingForEveryNumberOfJobs) {
  UPDESC_SKIP_WITHOUT("unzip");
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    // The indexes 0, 3, 6 and 9 become .TXT files, which are refused, and the other eight become
    // copies of the demo archive.
    files.push_back("UP" + std::to_string(i) + (i % 3 == 0 ? ".TXT" : ".ZIP"));
    if (i % 3 == 0) {
      // The sizes are 0, 300, 600 and 900 bytes, so the header lines differ in more than the name;
      // UP0.TXT also covers an empty file.
      WriteFile(work_ / files.back(), std::string(static_cast<std::size_t>(i) * 100, 'x'));
    } else {
      CopyDemo(files.back());
    }
  }
  std::string first;
  std::string first_err;
  for (const char* jobs : {"1", "8", "3"}) {
    SCOPED_TRACE(jobs);
    // Each round writes a listing of its own, because a second run into the same file would append
    // to it.
    const std::string list = std::string("LIST") + jobs;
    std::vector<std::string> arguments = {"--listing", list, "--jobs", jobs, "/D"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const auto result = Run(arguments);
    ASSERT_EQ(result.exit_status, 1);
    const std::string listing = ReadFile(work_ / list);
    if (first.empty()) {
      first = listing;
      first_err = result.err;
    }
    EXPECT_EQ(listing, first);
    EXPECT_EQ(result.err, first_err);
  }
  // Eight archives take five lines each and four refused files take one header line each, 44 lines
  // in all. This also keeps the comparison above from passing on listings that are equal but
  // incomplete.
  EXPECT_EQ(Lines(first).size(), 8u * 5 + 4);
  EXPECT_TRUE(first_err.ends_with(Summary(8, 0, 4))) << first_err;
}

// Each kind of failure beside two files that list well: the failing file named with the reason,
// the same listing and the same lines whatever the number of jobs, and status 1.
TEST_F(AreaListingTest, EveryFailureIsNamedAlikeForEveryNumberOfJobs) {
  std::string no_other_user;
  // Must come before the runs, since it opens the directories to the other user. When it fails,
  // one case is left out and the others still run.
  const bool other_user = CanRunAsAnotherUser(no_other_user);
  // What the archivers say is held back; the run's own lines say why.
  StandInPkunzip("echo 'pkunzip: a word of its own' >&2\n");
  // Numbers in the expected lines follow from the bytes: "Short" with CR LF is 7 bytes, while the
  // member's text is 18 characters with CR LF, 20 bytes. The hung archiver sleeps for 30 seconds
  // against the limit of 1 second set through UPDESC_CHILD_TIMEOUT below.
  struct Case {
    std::string label;
    std::string file;
    std::string bytes;
    std::string lhasa;  // the stand-in's body; empty: none on PATH
    std::vector<std::string> lines;
    // Whether the failing file still gets a header line in the listing. It does in every case here
    // but the unreadable file.
    bool has_entry = true;
    // Takes all permissions off the file before the run, which needs a user whom permissions bind.
    bool unreadable = false;
  } cases[] = {
      {"unreadable file", "SECRET.ZIP", kDizZip, "", {"SECRET.ZIP: cannot open: Permission denied"},
       false, true},
      {"no archiver", "NOARC.LZH", LzhWithDiz("Packed description\r\n"), "",
       {"NOARC.LZH: no archiver found on PATH (tried lhasa, bsdtar, 7zz, 7z)"}},
      {"hung archiver", "SLOW.LZH", LzhWithDiz("Packed description\r\n"), "exec /bin/sleep 30\n",
       {"SLOW.LZH: lhasa did not end within 1 s and was stopped",
        "SLOW.LZH: lhasa did not extract FILE_ID.DIZ"}},
      {"FILE_ID.DIZ not the member", "BAD.LZH", LzhWithDiz("Packed description\r\n"),
       "printf 'Short\\r\\n' > FILE_ID.DIZ\n",
       {"BAD.LZH: FILE_ID.DIZ as extracted holds 7 bytes, its header states 20: not the member's "
        "text"}},
      {"not an archive", "FAKE.ZIP", "a text file\r\n", "", {"FAKE.ZIP: is not a ZIP archive"}},
      {"refused type", "GAME.EXE", kDizZip, "", {"GAME.EXE: the type .EXE is not taken"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.unreadable && !other_user) {
      std::cout << "the unreadable file is left out: " << no_other_user << "\n";
      continue;
    }
    EmptyTheArea();
    fs::remove(bin_ / "lhasa");
    if (!c.lhasa.empty()) StandIn("lhasa", "echo 'lhasa: a word of its own' >&2\n" + c.lhasa);
    // The failing file stands between two good ones, so a failure that stops the run or disturbs a
    // neighbour shows on either side.
    WriteFile(work_ / "A.ZIP", kDizZip);
    WriteFile(work_ / c.file, c.bytes);
    WriteFile(work_ / "B.ZIP", kDizZip);
    // The mode is changed after the bytes are written, as a user other than root could not open
    // the file for writing afterwards.
    if (c.unreadable) fs::permissions(work_ / c.file, fs::perms::none);
    std::string expected_err;
    for (const std::string& line : c.lines) expected_err += "updesc: " + line + "\n";
    expected_err += Summary(2, 0, 1);
    std::string first;
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string("--jobs ") + jobs);
      const std::string list = std::string("LIST") + jobs + ".BBS";
      const auto result = AsTheAreasUser(
          {"--listing", list, "--jobs", jobs, "/D", "A.ZIP", c.file, "B.ZIP"},
          StandInsOnly({"UPDESC_CHILD_TIMEOUT=1"}));
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.err, expected_err);
      // A missing listing is recorded as a failure and the loop goes on, so the other number of
      // jobs is still tried.
      if (!fs::exists(work_ / list)) {
        ADD_FAILURE() << "no listing written";
        continue;
      }
      const std::string listing = ReadFile(work_ / list);
      if (first.empty()) first = listing;
      EXPECT_EQ(listing, first);
    }
    const std::vector<std::string> lines = Lines(first);
    // Counts the header lines of a name. The blank after the name keeps a longer name that begins
    // alike from being counted.
    const auto headed = [&](const std::string& name) {
      return std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(name + " "); });
    };
    EXPECT_EQ(headed("A.ZIP"), 1);
    EXPECT_EQ(headed("B.ZIP"), 1);
    EXPECT_EQ(headed(c.file), c.has_entry ? 1 : 0) << first;
  }
}

// A worker killed outright loses its own file only; the others are listed.
TEST_F(AreaListingTest, WorkerThatDiesLosesOnlyItsFile) {
  StandInPkunzip();
  // The archiver's parent is the guardian, whose parent is the worker.
  StandIn("lhasa", "read -r _ _ _ worker _ < /proc/$PPID/stat\n/bin/kill -9 \"$worker\"\n"
                   "exec /bin/sleep 5\n");
  WriteFile(work_ / "A.ZIP", kDizZip);
  WriteFile(work_ / "K.LZH", LzhWithDiz("Packed description\r\n"));
  WriteFile(work_ / "B.ZIP", kDizZip);
  const auto result =
      Run({"--listing", "FILES.BBS", "--jobs", "2", "A.ZIP", "K.LZH", "B.ZIP"}, StandInsOnly());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "updesc: K.LZH: its run ended without a result\n" + Summary(2, 0, 1));
  const std::vector<std::string> lines = Lines(ReadFile(work_ / "FILES.BBS"));
  // Without /D an entry is its header line with the one-line description, so two lines mean that
  // K.LZH has none.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("A.ZIP ") && lines[1].starts_with("B.ZIP ")) << lines[0];
  // The dead worker's guardian removes its private directory.
  EXPECT_TRUE(testing_support::HoldsWithin(std::chrono::seconds(2),
                                           [&] { return fs::is_empty(tmp_.path()); }));
}

// Each listing's entries stay together: a run appends them in one change, under the lock.
TEST_F(AreaListingTest, ListingsAtOnceIntoOneFileKeepEveryRunsEntriesTogether) {
  UPDESC_SKIP_WITHOUT("unzip");
  // Both counts must stay at 10 or less: the check below relies on names of exactly four
  // characters before the dot, such as R3F4.
  constexpr int kRuns = 4;
  constexpr int kFilesEach = 5;
  std::vector<std::unique_ptr<testing_support::BackgroundProcess>> runs;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<std::string> arguments = {"--listing", "FILES.BBS", "--jobs", "2"};
    for (int file = 0; file < kFilesEach; ++file) {
      arguments.push_back("R" + std::to_string(run) + "F" + std::to_string(file) + ".ZIP");
      CopyDemo(arguments.back());
    }
    // The runs are started in this loop and waited for after it, so that they can overlap and
    // compete for FILES.BBS.
    runs.push_back(Start(arguments, "run" + std::to_string(run)));
  }
  for (auto& run : runs) EXPECT_EQ(run->Wait(60), 0) << run->Err();
  // Joins the first four characters of the header lines, giving text such as "R2F0R2F1R2F2". Four
  // runs of five files make 80 characters; a lost or doubled entry changes that length.
  std::string order;
  for (const std::string& line : Lines(ReadFile(work_ / "FILES.BBS"))) {
    if (line.starts_with("R")) order += line.substr(0, 4);
  }
  ASSERT_EQ(order.size(), 4u * kRuns * kFilesEach) << order;
  // Steps over one run's 20 characters at a time. The first two name the run, and the five entries
  // must then be F0 to F4 of that same run. Which run comes first is left open, as that depends on
  // who gets the lock.
  for (std::size_t at = 0; at < order.size(); at += 4 * kFilesEach) {
    const std::string run = order.substr(at, 2);
    for (int file = 0; file < kFilesEach; ++file) {
      EXPECT_EQ(order.substr(at + 4 * static_cast<std::size_t>(file), 4),
                run + "F" + std::to_string(file)) << order;
    }
  }
}

TEST_F(AreaListingTest, FileDatesComeFromEachFilesLastChange) {
  UPDESC_SKIP_WITHOUT("unzip");
  CopyDemo("OLD.ZIP");
  // tm_year counts from 1900 and tm_mon from 0, so this is 15 March 1994, expected below as
  // 03-15-94. Noon local time leaves the day unchanged should the clock be an hour off through
  // summer time.
  struct tm noon {};
  noon.tm_year = 94;
  noon.tm_mon = 2;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  const struct utimbuf times = {mktime(&noon), mktime(&noon)};
  ASSERT_EQ(utime((work_ / "OLD.ZIP").c_str(), &times), 0);
  ASSERT_EQ(Run({"--listing", "FILES.BBS", "--date=file", "OLD.ZIP"}).exit_status, 0);
  EXPECT_TRUE(ReadFile(work_ / "FILES.BBS")
                  .starts_with(Crlf({HeaderLineOf("OLD.ZIP", work_ / "OLD.ZIP",
                                                  "DEMO 1.0 - A tiny sample upload for updesc",
                                                  "03-15-94")})));
}

// `updesc --listing FILES.BBS --update *` in the area, every night: the listing itself and the
// folders are left out with a notice, a link by what it leads to, and the status stays 0.
TEST_F(AreaListingTest, AGlobOfTheWholeAreaListsItAgainAndAgain) {
  StandInPkunzip();
  WriteFile(work_ / "A.ZIP", kDizZip);
  // An archive without a FILE_ID.DIZ, which counts separately in the summary and leaves the status
  // at 0.
  WriteFile(work_ / "B.ZIP", testing_support::ZipOf({{.name = "README.TXT", .data = "hi"}}));
  fs::create_directory(work_ / "OLD");
  fs::create_directory_symlink("OLD", work_ / "PREVIOUS");
  // The command goes through a shell because the shell expands the "*", and standard error is
  // joined to standard output so that the notices arrive in first.out. On the first night
  // FILES.BBS does not exist yet when the pattern is expanded, so its notice appears from the
  // second night on.
  const std::string command =
      testing_support::UpdescBinary() + " --listing FILES.BBS --update /D * 2>&1";
  const auto first = RunIn("/bin/sh", {"-c", command}, StandInsOnly());
  EXPECT_EQ(first.exit_status, 0) << first.out;
  EXPECT_EQ(first.out, "updesc: OLD: is a directory: skipped\n"
                       "updesc: PREVIOUS: is a directory: skipped\n" +
                           Summary(1, 1, 0));
  const std::string listed = ReadFile(work_ / "FILES.BBS");
  // Two lines for each of the two archives, the header line and the line that /D adds.
  EXPECT_EQ(Lines(listed).size(), 4u) << listed;
  const auto again = RunIn("/bin/sh", {"-c", command}, StandInsOnly());
  EXPECT_EQ(again.exit_status, 0) << again.out;
  EXPECT_EQ(again.out, "updesc: FILES.BBS: is the listing itself: skipped\n"
                       "updesc: OLD: is a directory: skipped\n"
                       "updesc: PREVIOUS: is a directory: skipped\n" +
                           Summary(1, 1, 0));
  // Nothing in the area has changed, so replacing both entries must give back the same bytes and
  // append nothing.
  EXPECT_EQ(ReadFile(work_ / "FILES.BBS"), listed);
}

// A name that does not exist and a link whose target does not exist are reported alike. Both count
// as problems, so the status is 1, and the file between them is still listed.
TEST_F(AreaListingTest, NamesWhatIsNotThereAndListsTheOthers) {
  StandInPkunzip();
  WriteFile(work_ / "A.ZIP", kDizZip);
  fs::create_symlink("GONE.ZIP", work_ / "DANGLING.ZIP");
  const auto result =
      Run({"--listing", "FILES.BBS", "GONE.ZIP", "A.ZIP", "DANGLING.ZIP"}, StandInsOnly());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "updesc: GONE.ZIP: not found\nupdesc: DANGLING.ZIP: not found\n" +
                            Summary(1, 0, 2));
  EXPECT_EQ(Lines(ReadFile(work_ / "FILES.BBS")).size(), 1u);
  // The dangling link points at this name, so writing through it would have created the file.
  EXPECT_FALSE(fs::exists(work_ / "GONE.ZIP"));
}

// No listing is written under an archive's name, whether it exists or not; a file without a
// size has no header line.
TEST_F(AreaListingTest, NeverWritesUnderAnArchivesNameNorListsADevice) {
  StandInPkunzip();
  WriteFile(work_ / "G.ZIP", kDizZip);
  WriteFile(work_ / "H.ZIP", kDizZip);
  // One name exists as an archive and the other does not, so the refusal has to rest on the
  // extension and not on what is found on disk.
  for (const std::string list : {"G.ZIP", "GAME.7Z"}) {
    SCOPED_TRACE(list);
    const auto refused = Run({"--listing", list, "H.ZIP", "G.ZIP"}, StandInsOnly());
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err,
              "updesc: " + list + " is named as an archive, not a listing: nothing written\n");
  }
  EXPECT_EQ(ReadFile(work_ / "G.ZIP"), kDizZip);
  EXPECT_FALSE(fs::exists(work_ / "GAME.7Z"));
  // Reading /dev/zero never ends, and opening a FIFO for reading normally waits for a writer. A
  // run that failed to check the type of file first could hang here instead of reporting the two
  // names.
  fs::create_symlink("/dev/zero", work_ / "Z.ZIP");
  ASSERT_EQ(mkfifo((work_ / "P.ZIP").c_str(), 0600), 0);
  const auto device = Run({"--listing", "FILES.BBS", "Z.ZIP", "P.ZIP", "H.ZIP"}, StandInsOnly());
  EXPECT_EQ(device.exit_status, 1);
  EXPECT_EQ(device.err, "updesc: Z.ZIP: is not a regular file\nupdesc: P.ZIP: is not a regular "
                        "file\n" + Summary(1, 0, 2));
  EXPECT_EQ(Lines(ReadFile(work_ / "FILES.BBS")).size(), 1u);
}

// "-" is standard output: the bytes the listing would hold, and no file.
TEST_F(AreaListingTest, DashWritesTheListingToStandardOutput) {
  StandInPkunzip();
  WriteFile(work_ / "A.ZIP", kDizZip);
  WriteFile(work_ / "B.ZIP", testing_support::ZipOf({{.name = "README.TXT", .data = "hi"}}));
  const auto to_file = Run({"--listing", "FILES.BBS", "/D", "/U", "A.ZIP", "B.ZIP"}, StandInsOnly());
  ASSERT_EQ(to_file.exit_status, 0);
  const auto to_output = Run({"--listing", "-", "/D", "/U", "A.ZIP", "B.ZIP"}, StandInsOnly());
  EXPECT_EQ(to_output.exit_status, 0);
  EXPECT_EQ(to_output.out, ReadFile(work_ / "FILES.BBS"));
  EXPECT_EQ(to_output.err, Summary(1, 1, 0));
  // The exact set of names shows that "-" did not create a file called "-".
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"A.ZIP", "B.ZIP", "FILES.BBS"}));
  // Standard output that nobody reads is a listing that cannot be written, reported once.
  testing_support::ProcessOptions unread;
  unread.directory = work_.path();
  unread.path = bin_.path().string();
  unread.environment = {"TMPDIR=" + tmp_.path().string()};
  unread.stdout_reader_gone = true;
  const auto lost = testing_support::RunUpdesc({"--listing", "-", "A.ZIP", "B.ZIP"}, unread);
  EXPECT_EQ(lost.exit_status, 2);
  // The numbered error line is on standard error here, since standard output is the listing
  // itself; with a listing file it goes to standard output. No summary follows, as the listing as
  // a whole failed.
  EXPECT_EQ(lost.err,
            "Error 57 at pgm-ctr: 202\nupdesc: cannot write to standard output: Broken pipe\n");
}

// The entries of the files listed again take their old entries' places; every other byte of the
// listing stays where it was, and a new file's entry goes at the end.
TEST_F(AreaListingTest, UpdateReplacesEntriesInPlaceAndKeepsEverythingElse) {
  StandInPkunzip();
  const std::vector<std::string> files = {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"};
  // Lists a single file to standard output, which yields the exact bytes of its entry without
  // touching FILES.BBS.
  const auto entry_of = [&](const std::string& file) {
    const auto result = Run({"--listing", "-", "/U", file}, StandInsOnly());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
  };
  std::map<std::string, std::string> old_entries;
  for (const std::string& file : files) {
    WriteFile(work_ / file, kDizZip);
    // The old entries have to be taken now, before B.ZIP and D.ZIP are rewritten below with
    // another size.
    old_entries[file] = entry_of(file);
  }
  // Text of the sysop's own around the entries: a title, a line made on Unix, a last line
  // without its line end.
  const std::string title = "=== Games and demos ===\r\n\r\n";
  const std::string note = "uploaded by the sysop\n";
  const std::string last = "-- end of area --";
  // The sysop's note directly follows the entries of B and D, the two that are replaced, so a
  // replacement that reached past the end of its entry would swallow it.
  WriteFile(work_ / "FILES.BBS", title + old_entries["A.ZIP"] + old_entries["B.ZIP"] + note +
                                     old_entries["C.ZIP"] + old_entries["D.ZIP"] + note +
                                     old_entries["E.ZIP"] + last);
  // B and D change size; F is new.
  const std::string bigger =
      testing_support::ZipOf({{.name = "FILE_ID.DIZ", .data = "Packed description\r\n",
                               .with_crc = true},
                              {.name = "MORE.TXT", .data = std::string(500, 'm')}});
  WriteFile(work_ / "B.ZIP", bigger);
  WriteFile(work_ / "D.ZIP", bigger);
  WriteFile(work_ / "F.ZIP", kDizZip);
  const std::string new_b = entry_of("B.ZIP");
  // If the entry had not changed, an update that replaced nothing would pass the comparison below.
  ASSERT_NE(new_b, old_entries["B.ZIP"]);

  // The files are given as D, F, B, against the order in the listing, so the result shows that an
  // old entry's place counts and not the order of the arguments.
  const auto result =
      Run({"--listing", "FILES.BBS", "--update", "/U", "D.ZIP", "F.ZIP", "B.ZIP"}, StandInsOnly());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, Summary(3, 0, 0));
  // The last line had no line end, so CR LF is added before the entry of F.ZIP, which would
  // otherwise continue that line. The bare LF after each note stays as it was.
  EXPECT_EQ(ReadFile(work_ / "FILES.BBS"),
            title + old_entries["A.ZIP"] + new_b + note + old_entries["C.ZIP"] +
                entry_of("D.ZIP") + note + old_entries["E.ZIP"] + last + "\r\n" +
                entry_of("F.ZIP"));
}

// An update that cannot tell which lines belong to a file ends with status 2 and leaves the
// listing byte for byte, rather than appending a further entry. The two cases are text in which no
// entry is found and the same entry twice.
TEST_F(AreaListingTest, UpdateLeavesAListingWhoseEntriesCannotBeToldApart) {
  StandInPkunzip();
  WriteFile(work_ / "A.ZIP", kDizZip);
  const std::string entry = Run({"--listing", "-", "A.ZIP"}, StandInsOnly()).out;
  const struct {
    std::string label;
    std::string listing;
    std::string why;
  } cases[] = {
      {"no entries", "Dear sysop,\r\nthis is no listing.\r\n",
       "it holds text but no entry of a listing"},
      {"two entries of one name", entry + entry,
       "it holds more than one entry of A.ZIP, which cannot be told apart"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "FILES.BBS", c.listing);
    const auto result = Run({"--listing", "FILES.BBS", "--update", "A.ZIP"}, StandInsOnly());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "updesc: FILES.BBS not updated: " + c.why + "\n");
    EXPECT_EQ(ReadFile(work_ / "FILES.BBS"), c.listing);
  }
}

// Files that would be listed under one name (one name in two cases, or two names alike in their
// first 14 characters): the first in the order given is listed, each later one is its own
// problem, and the rest of the listing is updated, whatever the number of jobs.
TEST_F(AreaListingTest, UpdateListsTheFirstFileOfANameAndNamesTheLaterOnes) {
  StandInPkunzip();
  // The additional 300-byte member gives this archive another size, so its entry differs from that
  // of kDizZip and shows which of two files with one name was listed.
  const std::string other_bytes =
      testing_support::ZipOf({{.name = "FILE_ID.DIZ", .data = "Packed description\r\n",
                               .with_crc = true},
                              {.name = "MORE.TXT", .data = std::string(300, 'm')}});
  WriteFile(work_ / "VICTIM.ZIP", kDizZip);
  WriteFile(work_ / "OLD.ZIP", kDizZip);
  const auto entry_of = [&](const std::string& file) {
    const auto result = Run({"--listing", "-", file}, StandInsOnly());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
  };
  const std::string victim = entry_of("VICTIM.ZIP");
  const std::string old = entry_of("OLD.ZIP");
  // On a file system that tells cases apart this is a second file beside VICTIM.ZIP, and both are
  // listed as VICTIM.ZIP.
  WriteFile(work_ / "victim.zip", other_bytes);
  WriteFile(work_ / "NEW.ZIP", kDizZip);
  // "LONGNAMEDGAME-" is exactly 14 characters, so the digit that tells these two files apart is
  // cut off.
  WriteFile(work_ / "LONGNAMEDGAME-1.ZIP", kDizZip);
  WriteFile(work_ / "LONGNAMEDGAME-2.ZIP", other_bytes);
  const std::string cut = ": boards that look the file up by that name will not find it\n";
  // The lines follow the order of the arguments. LONGNAMEDGAME-2.ZIP has two of them, the notice
  // about its cut name and then its problem, while the summary counts it once: three files listed,
  // two with a problem.
  const std::string expected_err =
      "updesc: victim.zip: not listed: it would be listed as VICTIM.ZIP, as VICTIM.ZIP is\n"
      "updesc: LONGNAMEDGAME-1.ZIP is listed as LONGNAMEDGAME-" + cut +
      "updesc: LONGNAMEDGAME-2.ZIP is listed as LONGNAMEDGAME-" + cut +
      "updesc: LONGNAMEDGAME-2.ZIP: not listed: it would be listed as LONGNAMEDGAME-, as "
      "LONGNAMEDGAME-1.ZIP is\n" +
      Summary(3, 0, 2);
  // OLD.ZIP is not among the arguments and keeps its entry. VICTIM.ZIP is listed again with the
  // same bytes in the same place, and the two new names follow at the end in the order given.
  const std::string expected = victim + old + entry_of("NEW.ZIP") + entry_of("LONGNAMEDGAME-1.ZIP");
  for (const std::string jobs : {"1", "4"}) {
    SCOPED_TRACE("--jobs " + jobs);
    // Written afresh in each round, so that the second number of jobs starts from the same listing
    // as the first.
    WriteFile(work_ / "FILES.BBS", victim + old);
    const auto result = Run({"--listing", "FILES.BBS", "--update", "--jobs", jobs, "VICTIM.ZIP",
                             "victim.zip", "NEW.ZIP", "LONGNAMEDGAME-1.ZIP", "LONGNAMEDGAME-2.ZIP"},
                            StandInsOnly());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, expected_err);
    EXPECT_EQ(ReadFile(work_ / "FILES.BBS"), expected);
  }
  // Given first, the other file of the name is the one listed.
  WriteFile(work_ / "FILES.BBS", victim + old);
  const auto swapped =
      Run({"--listing", "FILES.BBS", "--update", "victim.zip", "VICTIM.ZIP"}, StandInsOnly());
  EXPECT_EQ(swapped.exit_status, 1);
  EXPECT_EQ(swapped.err,
            "updesc: VICTIM.ZIP: not listed: it would be listed as VICTIM.ZIP, as victim.zip is\n" +
                Summary(1, 0, 1));
  // The entry of victim.zip takes the place of the old VICTIM.ZIP entry, because places are
  // matched by the name as listed, not by the name on disk.
  EXPECT_EQ(ReadFile(work_ / "FILES.BBS"), entry_of("victim.zip") + old);
}

// A name a board may not find under the entry's: cut to 14, or holding a blank. Both modes say
// so on standard error; the entry and the console are as they were.
TEST_F(AreaListingTest, NamesABoardMayNotFindAreNamedInBothModes) {
  StandInPkunzip();
  WriteFile(work_ / "MYTOOL-2.0-FULL.ZIP", kDizZip);
  WriteFile(work_ / "my game.zip", kDizZip);
  WriteFile(work_ / "plain.zip", kDizZip);
  // The first 14 characters of MYTOOL-2.0-FULL.ZIP end after "FUL". The name with a blank fits
  // whole, being 11 characters, and gets the other notice.
  const std::string cut = "updesc: MYTOOL-2.0-FULL.ZIP is listed as MYTOOL-2.0-FUL: boards that "
                          "look the file up by that name will not find it\n";
  const std::string blank = "updesc: my game.zip is listed as MY GAME.ZIP: boards that read the "
                            "name up to a blank will not find it\n";
  const auto listing = Run(
      {"--listing", "FILES.BBS", "MYTOOL-2.0-FULL.ZIP", "my game.zip", "plain.zip"}, StandInsOnly());
  EXPECT_EQ(listing.exit_status, 0);
  EXPECT_EQ(listing.err, cut + blank + Summary(3, 0, 0));
  // A name without either trouble gives no notice, and its console output serves as the reference
  // for the two single runs below.
  const auto plain = Run({"plain.zip", "PLAIN.TXT"}, StandInsOnly());
  ASSERT_EQ(plain.exit_status, 0);
  EXPECT_EQ(plain.err, "");
  for (const auto& [file, notice] : {std::pair{"MYTOOL-2.0-FULL.ZIP", cut}, {"my game.zip", blank}}) {
    SCOPED_TRACE(file);
    const auto single = Run({file, "DESC.TXT"}, StandInsOnly());
    EXPECT_EQ(single.exit_status, 0);
    EXPECT_EQ(single.err, notice);
    EXPECT_EQ(single.out, plain.out);
    // Both rounds write to the same DESC.TXT, which must begin with the name of the round's own
    // file even when it exists from the round before.
    EXPECT_TRUE(ReadFile(work_ / "DESC.TXT").starts_with(Upper(file).substr(0, 14)));
  }
}

// With --verbose a line for each file comes ahead of the problems: type, number of members,
// whether FILE_ID.DIZ is there, the archiver and the time. The time varies from run to run, so the
// lines are compared by their beginning and the unit at their end.
TEST_F(AreaListingTest, VerboseSaysWhatEachFileHeldAndTook) {
  StandInPkunzip();
  WriteFile(work_ / "A.ZIP", kDizZip);
  WriteFile(work_ / "NOTE.TXT", "text");
  const auto result = Run({"--listing", "FILES.BBS", "--verbose", "A.ZIP", "NOTE.TXT"}, StandInsOnly());
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = Lines(result.err);
  // Two verbose lines, the problem of NOTE.TXT and the summary.
  ASSERT_EQ(lines.size(), 4u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("updesc: A.ZIP: ZIP, 2 members, FILE_ID.DIZ yes, pkunzip, "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" ms")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("updesc: NOTE.TXT: TXT, 0 members, FILE_ID.DIZ no, no archiver, "))
      << lines[1];
  EXPECT_EQ(lines[2], "updesc: NOTE.TXT: the type .TXT is not taken");
}

// The same kind of listing is run twice, once with a pseudo-terminal made by script and once with
// its output captured, where the summary alone may appear.
TEST_F(AreaListingTest, ShowsProgressOnATerminalOnly) {
  UPDESC_SKIP_WITHOUT("unzip", "script");
  CopyDemo("A.ZIP");
  CopyDemo("B.ZIP");
  const std::string command = testing_support::UpdescBinary() + " --listing FILES.BBS A.ZIP B.ZIP";
  // The -e option makes script return the status of the command it runs, without which a failing
  // updesc would go unnoticed; the typescript itself goes to /dev/null.
  const auto on_terminal = RunIn("/usr/bin/env", {"script", "-qec", command, "/dev/null"});
  EXPECT_EQ(on_terminal.exit_status, 0) << on_terminal.out;
  EXPECT_NE(on_terminal.out.find("\rupdesc: 1 of 2 files, about "), std::string::npos)
      << on_terminal.out;
  // ESC [K erases to the end of the line, which clears the progress text before the summary is
  // written over it. Comparing 20 characters, "updesc: 2 files: 2 w", leaves out the line end,
  // which a terminal turns into CR LF.
  EXPECT_NE(on_terminal.out.find("\x1B[K" + Summary(2, 0, 0).substr(0, 20)), std::string::npos)
      << on_terminal.out;
  const auto quiet = Run({"--listing", "OTHER.BBS", "A.ZIP", "B.ZIP"});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.err, Summary(2, 0, 0));
}

// What ends the listing as a whole writes nothing and ends with status 2.
TEST_F(AreaListingTest, ListingThatCannotBeWrittenEndsWithStatusTwo) {
  StandInPkunzip();
  WriteFile(work_ / "A.ZIP", kDizZip);
  const auto result = Run({"--listing", "NODIR/FILES.BBS", "A.ZIP"}, StandInsOnly());
  EXPECT_EQ(result.exit_status, 2);
  // The numbered error goes to standard output and the path to standard error, so both streams are
  // looked at.
  EXPECT_EQ(result.out, "Error 76 at pgm-ctr: 200\n");
  EXPECT_NE(result.err.find("NODIR/FILES.BBS"), std::string::npos) << result.err;
  // Neither the listing nor the missing directory has been created.
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"A.ZIP"}));
}

// The cases cover a missing listing name, a listing without files, with options alone, a job count
// of zero or of no number, an unknown date choice, and an update of standard output, which has no
// old entries to replace.
TEST_F(AreaListingTest, RefusesArgumentsItCannotTakeWithoutTouchingTheListing) {
  // The content is no archive, which does not matter, as the arguments are refused first.
  WriteFile(work_ / "A.ZIP", "x");
  const std::vector<std::vector<std::string>> cases = {
      {"--listing"},
      {"--listing", "FILES.BBS"},
      {"--listing", "FILES.BBS", "/D"},
      {"--listing", "FILES.BBS", "--jobs", "0", "A.ZIP"},
      {"--listing", "FILES.BBS", "--jobs=x", "A.ZIP"},
      {"--listing", "FILES.BBS", "--date=yesterday", "A.ZIP"},
      {"--listing", "-", "--update", "A.ZIP"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const auto result = Run(arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("usage: updesc --listing LISTFILE"), std::string::npos);
    EXPECT_EQ(result.out, "");
    // Checked inside the loop, so that a listing created by one case is reported under that case's
    // arguments.
    EXPECT_FALSE(fs::exists(work_ / "FILES.BBS"));
  }
}

}  // namespace
