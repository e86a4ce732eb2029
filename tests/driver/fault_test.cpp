// Faults a board meets on the way: a description file that cannot be written, hostile
// FILE_ID.DIZ members, archivers that never end, damaged uploads. Each test runs the built
// program and checks what a sysop would look at afterwards: the exit status, the console, the
// description file's bytes and the files left in the directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/archive_images.h"
#include "testing/archives.h"
#include "testing/byte_builder.h"
#include "testing/deflate_bomb.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/process.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ByteBuilder;
using testing_support::Crlf;
using testing_support::DeflateBomb;
using testing_support::DosDate;
using testing_support::kBombPeriod;
using testing_support::kIndent;
using testing_support::kLongestMatch;
using testing_support::Lines;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::SizeText;
using testing_support::TempDir;
using testing_support::TodayShort;
using testing_support::ToolInstalled;
using testing_support::WriteFile;
using testing_support::WriteScript;
using testing_support::ZipOf;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

const std::string kNoMembersDateLine = "| 0 Files - New:/  Old:/";
const std::string kNoMembersSizeLine = "| Uncompressed Size: 0 bytes";
constexpr std::int64_t kChildFileLimit = 16 * 1024 * 1024;
constexpr int kNobody = 65534;

std::set<std::string> FilesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool IsReport(const std::string& line, const std::string& numbers) {
  return std::regex_match(line, std::regex("Error (" + numbers + ") at pgm-ctr: [0-9]+"));
}

// ---- The fixture ----------------------------------------------------------------------------

struct TimedResult {
  ProcessResult result;
  double seconds = 0;
};

class FaultTest : public ::testing::Test {
 protected:
  // Whatever the fault, the runs' private directories are gone afterwards.
  void TearDown() override {
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << "left in the temporary directory";
  }

  // Runs `program` with `arguments` in the work directory, stand-ins first on PATH and the
  // temporary directory the fixture's own.
  TimedResult RunIn(const std::string& program, const std::vector<std::string>& arguments,
                    std::vector<std::string> environment = {}, int timeout_seconds = 60) {
    ProcessOptions options;
    options.directory = work_.path();
    options.path = bin_.path().string() + ":/usr/bin:/bin";
    options.environment = std::move(environment);
    options.environment.push_back("TMPDIR=" + tmp_.path().string());
    options.timeout_seconds = timeout_seconds;
    const auto start = std::chrono::steady_clock::now();
    TimedResult timed{RunProgram(program, arguments, options), 0};
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timed;
  }

  TimedResult Run(const std::vector<std::string>& arguments,
                  std::vector<std::string> environment = {}) {
    return RunIn(testing_support::UpdescBinary(), arguments, std::move(environment));
  }

  // A stand-in pkunzip that writes FILE_ID.DIZ into the current directory.
  void PkunzipWriting(std::string_view text) {
    WriteFile(bin_ / "diz-source", text);
    WriteScript(bin_.path(), "pkunzip",
                "cp '" + (bin_ / "diz-source").string() + "' FILE_ID.DIZ\n");
  }

  void WriteDizZip(const std::string& name) {
    WriteFile(work_ / name,
              ZipOf({{"FILE_ID.DIZ", "Packed description\r\n"}, {"README.TXT", "hello"}}));
  }

  static std::string LastLine(const ProcessResult& result) {
    auto lines = Lines(result.out);
    return lines.empty() ? std::string() : lines.back();
  }

  // The console after the banner's three lines.
  static std::vector<std::string> Tail(const ProcessResult& result) {
    auto lines = Lines(result.out);
    return lines.size() < 3 ? lines : std::vector<std::string>(lines.begin() + 3, lines.end());
  }

  TempDir work_;
  TempDir bin_;
  TempDir tmp_;
};

bool RunningAsRoot() {
  ProcessResult id = RunProgram("/usr/bin/env", {"id", "-u"}, {});
  return id.exit_status == 0 && id.out == "0\n";
}

// ---- A description file that cannot be written ----------------------------------------------

TEST_F(FaultTest, DescriptionFileInAMissingDirectoryEndsWithTheReport) {
  WriteDizZip("DEMO.ZIP");
  PkunzipWriting("Fresh description\r\n");
  auto run = Run({"DEMO.ZIP", "nodir/DESC.TXT", "/D"}).result;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(IsReport(LastLine(run), "76|53")) << run.out;
  EXPECT_NE(run.err.find("nodir/DESC.TXT"), std::string::npos) << run.err;
  // FILE_ID.DIZ was read in the run's private directory before the write failed; nothing else
  // was made.
  EXPECT_EQ(FilesIn(work_.path()), (std::set<std::string>{"DEMO.ZIP"}));
}

// Permissions bind root in no way, so as root the program runs as nobody.
class PermissionTest : public FaultTest {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) return;
    UPDESC_SKIP_WITHOUT("setpriv");
    as_nobody_ = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                  "--clear-groups"};
    auto probe = RunIn("/usr/bin/setpriv", Concat(as_nobody_, {"/bin/true"}));
    if (probe.result.exit_status != 0) {
      GTEST_SKIP() << "running as root and setpriv cannot change the user: " << probe.result.err;
    }
    // Nobody must be able to enter both directories and make files in the work directory and
    // the temporary one.
    fs::permissions(work_.path(), fs::perms::all);
    fs::permissions(tmp_.path(), fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(bin_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  }

  static std::vector<std::string> Concat(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  ProcessResult RunUnprivileged(const std::vector<std::string>& arguments) {
    if (as_nobody_.empty()) return Run(arguments).result;
    return RunIn("/usr/bin/setpriv",
                 Concat(Concat(as_nobody_, {testing_support::UpdescBinary()}), arguments))
        .result;
  }

  std::vector<std::string> as_nobody_;
};

TEST_F(PermissionTest, UnwritableDescriptionFileIsLeftByteForByte) {
  const std::string old_entry = "OLD.ZIP          1234  01-02-94  An entry of yesterday\r\n";
  WriteDizZip("DEMO.ZIP");
  WriteFile(work_ / "PLAIN.ZIP", ZipOf({{"README.TXT", "hello"}}));
  PkunzipWriting("Fresh description\r\n");
  fs::create_directory(work_ / "BBS");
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
    fs::permissions(work_ / "BBS", fs::perms::owner_all);
    fs::remove(work_.path() / c.description);
    if (c.exists) {
      WriteFile(work_.path() / c.description, old_entry);
      fs::permissions(work_.path() / c.description, read_only);
    }
    fs::permissions(work_ / "BBS", read_only | fs::perms::owner_exec | fs::perms::group_exec |
                                       fs::perms::others_exec);
    auto run = RunUnprivileged(c.arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(IsReport(LastLine(run), "70|75")) << run.out << run.err;
    EXPECT_EQ(fs::exists(work_.path() / c.description), c.exists);
    if (c.exists) {
      EXPECT_EQ(ReadFile(work_.path() / c.description), old_entry);
    }
    EXPECT_TRUE(fs::is_empty(work_ / "BBS"));
    EXPECT_FALSE(fs::exists(work_ / "FILE_ID.DIZ"));
  }
}

// A small file system of its own, mounted for one test and always unmounted.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = RunProgram("/usr/bin/env",
                          {"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", at_.string()}, {})
                   .exit_status == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) RunProgram("/usr/bin/env", {"umount", at_.string()}, {});
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(FaultTest, FullDiskLeavesTheDescriptionFileAsItWas) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
  SmallFileSystem disk(work_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  // The listing ends 20 bytes short of a page: an append in place would get that far before
  // the disk is full.
  std::string listing;
  while (listing.size() < 4096) listing += "OLD.ZIP   1234  01-02-94  An entry of yesterday  \r\n";
  listing.resize(4096 - 20 - 2);
  listing += "\r\n";
  WriteFile(work_ / "disk" / "DESC.TXT", listing);
  RunProgram("/bin/sh", {"-c", "cat /dev/zero > disk/FILL"}, {work_.path(), "", {}, 30});
  ASSERT_EQ(fs::space(work_ / "disk").available, 0u) << "the disk did not fill up";
  WriteFile(work_ / "PLAIN.ZIP", ZipOf({{"README.TXT", "hello"}}));
  WriteDizZip("DEMO.ZIP");
  // An entry of 30 lines, far more than a page.
  std::string diz;
  for (int i = 0; i < 30; ++i) diz += std::string(200, 'd') + "\r\n";
  PkunzipWriting(diz);
  struct Case {
    std::string label;
    std::string archive;
    std::string before_report;
  } cases[] = {
      {"appended", "PLAIN.ZIP", "No FILE_ID.DIZ found..."},
      {"replaced", "DEMO.ZIP", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto run = Run({c.archive, "disk/DESC.TXT", "/D", "/U"}).result;
    EXPECT_EQ(run.exit_status, 1);
    auto lines = Lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.before_report);
    EXPECT_TRUE(IsReport(lines.back(), "61")) << run.out;
    EXPECT_EQ(ReadFile(work_ / "disk" / "DESC.TXT"), listing);
    EXPECT_EQ(FilesIn(work_ / "disk"), (std::set<std::string>{"DESC.TXT", "FILL"}));
  }
}

// ---- Hostile FILE_ID.DIZ members and archivers ----------------------------------------------

TEST_F(FaultTest, DecompressionBombStopsAtTheChildFileLimit) {
  UPDESC_SKIP_WITHOUT("unzip");
  std::string line = "A line of a bomb that inflates to a gigabyte of description.";
  line.resize(kBombPeriod - 2, '.');
  line += "\r\n";
  const std::uint32_t copies = 1'000'000'000 / kLongestMatch;
  const std::string stream = DeflateBomb(line, copies);
  WriteFile(work_ / "BOMB.ZIP",
            ZipOf({{"FILE_ID.DIZ", stream, 8,
                    static_cast<std::uint32_t>(kBombPeriod + copies * kLongestMatch)}}));
  ASSERT_LT(fs::file_size(work_ / "BOMB.ZIP"), 4u * 1024 * 1024);
  // The fixture holds what it claims: more than the limit comes out of it.
  auto inflated =
      RunIn("/bin/sh", {"-c", "unzip -p BOMB.ZIP FILE_ID.DIZ | head -c 20000000 | wc -c"});
  ASSERT_EQ(std::stoll(inflated.result.out), 20000000) << inflated.result.err;
  // The real unzip, under the limits updesc sets; afterwards the size it managed is noted.
  WriteScript(bin_.path(), "pkunzip",
              "unzip -qq -o \"$1\" FILE_ID.DIZ\nstat -c %s FILE_ID.DIZ > '" +
                  (bin_ / "extracted").string() + "'\n");

  auto timed = Run({"BOMB.ZIP", "DESC.TXT"});
  EXPECT_EQ(timed.result.exit_status, 0) << timed.result.out << timed.result.err;
  EXPECT_LT(timed.seconds, 60);
  const std::int64_t extracted = std::stoll(ReadFile(bin_ / "extracted"));
  EXPECT_LE(extracted, kChildFileLimit);
  EXPECT_GT(extracted, kChildFileLimit / 2);
  const std::string text = line.substr(0, line.size() - 2);
  std::vector<std::string> expected = {"BOMB.ZIP      " + SizeText(work_ / "BOMB.ZIP") + "  " +
                                       TodayShort() + "  " + text};
  for (int i = 2; i <= 30; ++i) expected.push_back(kIndent + "| " + text);
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), Crlf(expected));
  EXPECT_EQ(FilesIn(work_.path()), (std::set<std::string>{"BOMB.ZIP", "DESC.TXT"}));
}

// True while /proc shows `pid` as a process that has not ended (a zombie has ended).
bool ProcessAlive(const std::string& pid) {
  const fs::path stat = fs::path("/proc") / pid / "stat";
  if (!fs::exists(stat)) return false;
  const std::string text = ReadFile(stat);
  const std::size_t name_end = text.rfind(')');
  return name_end == std::string::npos || text.compare(name_end + 2, 1, "Z") != 0;
}

// A killed process is gone only once the kernel has ended it, a moment after kill() returns.
bool ProcessEndsSoon(const std::string& pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ProcessAlive(pid)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(FaultTest, ArchiverThatNeverEndsIsStoppedWithItsChildren) {
  WriteDizZip("DEMO.ZIP");
  const fs::path pids = bin_ / "pids";
  WriteScript(bin_.path(), "pkunzip",
              "echo $$ > '" + pids.string() + "'\nsleep 1000 &\necho $! >> '" + pids.string() +
                  "'\nwait\n");
  auto timed = Run({"DEMO.ZIP", "DESC.TXT", "/D"}, {"UPDESC_CHILD_TIMEOUT=2"});
  EXPECT_EQ(timed.result.exit_status, 1);
  EXPECT_GE(timed.seconds, 1.5);
  EXPECT_LT(timed.seconds, 10);
  auto tail = Tail(timed.result);
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
            (std::vector<std::string>{"Compression Error!", "", "Exit Code = 1"}));
  EXPECT_EQ(FilesIn(work_.path()), (std::set<std::string>{"DEMO.ZIP"}));
  for (const auto& pid : Lines(ReadFile(pids))) {
    SCOPED_TRACE("process " + pid);
    EXPECT_TRUE(ProcessEndsSoon(pid));
  }
}

TEST_F(FaultTest, PasswordProtectedMemberNeverWaitsForAPrompt) {
  UPDESC_SKIP_WITHOUT("zip", "unzip", "script");
  if (RunIn("/usr/bin/env", {"script", "-qec", "true", "/dev/null"}).result.exit_status != 0) {
    GTEST_SKIP() << "script cannot open a pseudo-terminal here";
  }
  WriteFile(work_ / "FILE_ID.DIZ", "Secret description\r\n");
  ASSERT_EQ(RunIn("/usr/bin/env", {"zip", "-q", "-P", "secret", "LOCKED.ZIP", "FILE_ID.DIZ"})
                .result.exit_status,
            0);
  fs::remove(work_ / "FILE_ID.DIZ");
  // A terminal is there to ask on; the child's time limit stays at its full 300 seconds, so
  // only a run that never asks ends within the test's 30.
  const std::string command = "'" + testing_support::UpdescBinary() + "' LOCKED.ZIP DESC.TXT";
  auto timed = RunIn("/usr/bin/env", {"script", "-qec", command, "/dev/null"}, {}, 30);
  EXPECT_EQ(timed.result.exit_status, 1) << timed.result.out;
  EXPECT_LT(timed.seconds, 30);
  EXPECT_NE(timed.result.out.find("Compression Error!"), std::string::npos) << timed.result.out;
  EXPECT_EQ(FilesIn(work_.path()), (std::set<std::string>{"LOCKED.ZIP"}));
}

TEST_F(FaultTest, LongFileIdDizIsReadWithinBounds) {
  WriteDizZip("DEMO.ZIP");
  const std::string old_entry = "OLD.ZIP          1234  01-02-94  An entry of yesterday\r\n";
  std::string many_lines;
  for (int i = 1; i <= 100'000; ++i) many_lines += "Line " + std::to_string(i) + "\r\n";
  std::vector<std::string> first_thirty = {"DEMO.ZIP      " + SizeText(work_ / "DEMO.ZIP") + "  " +
                                           TodayShort() + "  Line 1"};
  for (int i = 2; i <= 30; ++i) first_thirty.push_back(kIndent + "| Line " + std::to_string(i));
  struct Case {
    std::string label;
    std::string diz;
    int status;
    std::string last_line;  // a pattern of report numbers, or the exact last line
    std::string description;
    std::set<std::string> files;
  } cases[] = {
      {"100,000 short lines",
       many_lines,
       0,
       "Exit Code = 0",
       Crlf(first_thirty),
       {"DEMO.ZIP", "DESC.TXT"}},
      // The error ends the run while FILE_ID.DIZ is read; it goes with the private directory.
      {"one line of 100 kB",
       std::string(100'000, 'x') + "\r\n",
       1,
       "15",
       old_entry,
       {"DEMO.ZIP", "DESC.TXT"}},
  };
  // Far more than the program needs, far less than holding the file's lines would take under
  // a sanitizer; without one, the limit is the address space.
  const bool limit_memory = !kSanitized && ToolInstalled("prlimit");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "DESC.TXT", old_entry);
    PkunzipWriting(c.diz);
    std::vector<std::string> arguments = {"DEMO.ZIP", "DESC.TXT"};
    TimedResult timed;
    if (limit_memory) {
      arguments.insert(arguments.begin(), {"prlimit", "--as=" + std::to_string(16 * 1024 * 1024),
                                           "--", testing_support::UpdescBinary()});
      timed = RunIn("/usr/bin/env", arguments);
    } else {
      timed = Run(arguments);
    }
    EXPECT_EQ(timed.result.exit_status, c.status) << timed.result.out << timed.result.err;
    EXPECT_LT(timed.seconds, 10);
    if (c.status == 0) {
      EXPECT_EQ(LastLine(timed.result), c.last_line);
    } else {
      EXPECT_TRUE(IsReport(LastLine(timed.result), c.last_line)) << timed.result.out;
    }
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), c.description);
    EXPECT_EQ(FilesIn(work_.path()), c.files);
  }
}

// ---- Damaged uploads ------------------------------------------------------------------------

// An upload of each format as DOS archivers write it, one member README.TXT of 20 bytes.
const std::string kMemberText = "Packed description\r\n";

std::string LzhUpload() {
  return testing_support::LzhMember(0, "README.TXT", kMemberText, DosDate(1994, 3, 15)) +
         std::string(1, '\0');
}

std::string ArjUpload() {
  using archive_testing::ArjHeader;
  using archive_testing::kArjEarlyFixedPart;
  using archive_testing::kDay1;
  return ArjHeader(kArjEarlyFixedPart, 2, "UPLOAD.ARJ", 0, 0, kDay1)
      .Append(ArjHeader(kArjEarlyFixedPart, 0, "README.TXT", 20, 20, kDay1).Bytes(kMemberText))
      .Append(archive_testing::ArjEnd())
      .str();
}

TEST_F(FaultTest, DamagedUploadsAreArchivesWithoutMembers) {
  std::mt19937 random(1994);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
  struct Source {
    std::string extension;
    std::string upload;
  } sources[] = {
      {".ZIP", ZipOf({{"README.TXT", kMemberText}})}, {".ARJ", ArjUpload()}, {".LZH", LzhUpload()}};
  const std::string old_entry = "OLD.ZIP          1234  01-02-94  An entry of yesterday\r\n";
  const std::string whole_date_line = "| 1 File - New:03/15/94  Old:03/15/94";
  const std::string whole_size_line = "| Uncompressed Size: 20 bytes";
  for (const auto& source : sources) {
    const std::string& upload = source.upload;
    // Cut inside the first header, before the fields a member needs; the whole upload shows
    // that the cuts are of a sound archive.
    struct Damage {
      std::string label;
      std::string bytes;
      std::string date_line = kNoMembersDateLine;
      std::string size_line = kNoMembersSizeLine;
    } damages[] = {{"whole", upload, whole_date_line, whole_size_line},
                   {"empty", ""},
                   {"cut after 1 byte", upload.substr(0, 1)},
                   {"cut after 10 bytes", upload.substr(0, 10)},
                   {"cut after 20 bytes", upload.substr(0, 20)},
                   {"zero-filled", std::string(1000, '\0')},
                   {"random bytes", noise}};
    for (const auto& damage : damages) {
      SCOPED_TRACE(source.extension + ", " + damage.label);
      const std::string name = "UPLOAD" + source.extension;
      WriteFile(work_ / name, damage.bytes);
      for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "description file present" : "no description file");
        fs::remove(work_ / "DESC.TXT");
        if (listed) WriteFile(work_ / "DESC.TXT", old_entry);
        auto run = Run({name, "DESC.TXT", "/D", "/U"}).result;
        std::vector<std::string> expected;
        if (source.extension == ".ZIP") expected.push_back("");
        expected.insert(expected.end(),
                        {damage.date_line, damage.size_line, "", "No FILE_ID.DIZ found..."});
        if (listed) {
          expected.push_back("Exit Code = 0");
        } else {
          expected.insert(expected.end(), {"No Description Found...", "", "Exit Code = 1"});
        }
        EXPECT_EQ(run.exit_status, listed ? 0 : 1) << run.out << run.err;
        EXPECT_EQ(Tail(run), expected);
        if (listed) {
          EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
                    old_entry + Crlf({kIndent + damage.date_line, kIndent + damage.size_line}));
        }
        EXPECT_EQ(ReadFile(work_ / name), damage.bytes);
      }
    }
  }
}

}  // namespace
