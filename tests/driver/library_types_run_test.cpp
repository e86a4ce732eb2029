// Whole runs of the built program on the types beyond ZIP, ARJ and LZH: each archive made here by
// the tool that writes it and extracted by each of its archivers alone on PATH; and the files of
// those types that are no archive of their type, refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/byte_builder.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/process.h"
#include "testing/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ByteBuilder;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::kIndent;
using testing_support::kOldEntry;
using testing_support::Member;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Builds archives of one fixed pair of members, runs the program on them and compares console,
// exit code, description file and directory with what those members must give. The constants below
// serve both as input to the makers and as the source of the expected lines, so a change to a
// member must be carried into them. The first test pairs each archive with a single archiver; the
// second feeds files whose bytes do not fit their name; the last puts a FIFO in the archive's
// place. Cases whose tools are absent are left out one by one.
const std::string kSquare = "\xE2\x96\xA0";  // FEh as the console shows it
// The blank line is there to be dropped and the two leading blanks to be kept: the description
// file must show only two lines of text, the second as "|   second line".
const std::string kDiz = "Not a DOS upload\r\n\r\n  second line\r\n";
const std::string kReadme = "hello\n";
const std::vector<Member> kMembers = {{"FILE_ID.DIZ", kDiz, "2001-12-31"},
                                      {"README.TXT", kReadme, "1994-03-15"}};
// New and Old are the latest and earliest dates in kMembers, so these two must change together.
const std::string kDateLine = "| 2 Files - New:12/31/01  Old:03/15/94";
// With the present contents this is 35 + 6 = 41 bytes; the CR and LF of each line count too.
const std::string kSizeLine =
    "| Uncompressed Size: " + std::to_string(kDiz.size() + kReadme.size()) + " bytes";

// No Debian package writes ZOO: the members are stored (method 0) under type-2 entries, with the
// CRC-16 and DOS dates that unar checks and shows.
std::string ZooOf(const std::vector<Member>& members) {
  constexpr std::uint32_t kArchiveHeader = 42, kEntry = 56;
  ByteBuilder zoo;
  // The header gives the offset of the first entry, 42, and then its negative: 0xFFFFFFD6 is -42
  // in 32 bits.
  zoo.Bytes("ZOO 2.10 Archive.\x1A").U16(0).Bytes("\xDC\xA7\xC4\xFD").U32(kArchiveHeader);
  zoo.U32(0xFFFFFFD6).U8(2).U8(1).PadTo(kArchiveHeader);
  for (const Member& member : members) {
    // Offsets count from the start of the archive, and the content follows its entry directly. The
    // first entry starts at 42, so its 35 bytes of data start at 98 and the next entry at 133; the
    // second has its data at 189 and ends at 195.
    const auto data = static_cast<std::uint32_t>(zoo.size() + kEntry);
    const auto size = static_cast<std::uint32_t>(member.content.size());
    const unsigned date = testing_support::DosDate(std::stoi(member.date.substr(0, 4)),
                                                   std::stoi(member.date.substr(5, 2)),
                                                   std::stoi(member.date.substr(8, 2)));
    // A builder of its own lets PadTo(kEntry) count from the start of the entry, not of the
    // archive.
    ByteBuilder entry;
    entry.Bytes("\xDC\xA7\xC4\xFD").U8(2).U8(0).U32(data + size).U32(data);  // tag, next, data
    // Both sizes are the same because a stored member takes as many bytes packed as unpacked.
    entry.U16(date).U16(0x6000).U16(testing_support::LzhCrc16(member.content)).U32(size).U32(size);
    // The name starts at byte 38 of the entry, which leaves 18 bytes up to kEntry; a longer name
    // would push the content past the offset computed for it.
    entry.U8(2).U8(0).U8(0).U8(0).U32(0).U16(0).Bytes(member.name).PadTo(kEntry);
    zoo.Append(entry).Bytes(member.content);
  }
  // The chain ends with an empty entry.
  const std::size_t end = zoo.size();
  // Here the padding is done on the whole archive, so the length has to include what came before:
  // 195 + 56 = 251 bytes. The last member's next offset points at this entry.
  return zoo.Bytes("\xDC\xA7\xC4\xFD").U8(2).PadTo(end + kEntry).str();
}

using Make = std::function<bool(const fs::path& directory, const std::string& archive)>;

// The letter is captured by value, since the returned function is called long after this one has
// ended; '\0' stands for a plain TAR.
Make Tar(char compression) {
  return [compression](const fs::path& directory, const std::string& archive) {
    return testing_support::MakeTar(directory, archive, kMembers, compression);
  };
}
const Make kSevenZip = [](const fs::path& directory, const std::string& archive) {
  return testing_support::MakeSevenZip(directory, archive, kMembers);
};
const Make kArc = [](const fs::path& directory, const std::string& archive) {
  return testing_support::MakeArc(directory, archive, kMembers);
};
// No tool is run, so this cannot fail for want of one, and its row in the table names no maker.
const Make kZoo = [](const fs::path& directory, const std::string& archive) {
  WriteFile(directory / archive, ZooOf(kMembers));
  return true;
};

using LibraryTypesRun = testing_support::UpdescRunTest;

TEST_F(LibraryTypesRun, EachArchiverAloneExtractsTheDescriptionOfEachType) {
  // Dates of TAR and 7Z members are Unix times, shown as local dates; the header line shows today.
  const testing_support::ScopedEnvironmentVariable utc("TZ", "UTC");
  // The maker writes the archive and the archiver extracts it; both must be present for the case
  // to run, and they may be the same program.
  const struct {
    std::string archive, maker;
    Make make;
    std::string archiver;
  } cases[] = {
      {"GAME.7Z", "7zz", kSevenZip, "7zz"},
      {"GAME.7Z", "7zz", kSevenZip, "bsdtar"},
      {"GAME.7Z", "7zz", kSevenZip, "unar"},
      {"SRC.TAR", "tar", Tar('\0'), "bsdtar"},
      {"SRC.TAR", "tar", Tar('\0'), "7zz"},
      {"SRC.TAR", "tar", Tar('\0'), "unar"},
      {"SRC.TGZ", "tar", Tar('z'), "bsdtar"},
      {"game-1.0.tar.gz", "tar", Tar('z'), "bsdtar"},
      {"game-1.0.tar.gz", "tar", Tar('z'), "unar"},
      {"SRC.TBZ", "tar", Tar('j'), "bsdtar"},
      {"game-1.0.tar.bz2", "tar", Tar('j'), "unar"},
      {"SRC.TBZ2", "tar", Tar('j'), "bsdtar"},
      {"src.tbz2", "tar", Tar('j'), "unar"},
      {"SRC.TB2", "tar", Tar('j'), "bsdtar"},
      {"game-1.0.tb2", "tar", Tar('j'), "unar"},
      {"SRC.TAZ", "bsdtar", Tar('Z'), "bsdtar"},
      {"game-1.0.tar.Z", "bsdtar", Tar('Z'), "bsdtar"},
      {"GAME.TAR.Z", "bsdtar", Tar('Z'), "unar"},
      {"SRC.TXZ", "tar", Tar('J'), "unar"},
      {"game-1.0.tar.xz", "tar", Tar('J'), "bsdtar"},
      {"OLD.ARC", "arc", kArc, "nomarch"},
      {"OLD.ARC", "arc", kArc, "arc"},
      {"OLD.ARC", "arc", kArc, "unar"},
      {"OLD.PAK", "arc", kArc, "nomarch"},
      {"OLD.ZOO", "", kZoo, "unar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive + " by " + c.archiver);
    if (CaseLacks({c.maker, c.archiver})) continue;
    fs::remove(work_ / c.archive);
    fs::remove_all(work_ / "made");
    fs::create_directory(work_ / "made");
    // The maker works inside "made", but the leading ../ puts the archive itself in the work
    // directory, where the run looks for it.
    ASSERT_TRUE(c.make(work_ / "made", "../" + c.archive));
    // Whatever the maker left there has to go before the run, or the check of WorkFiles() below
    // would find it.
    fs::remove_all(work_ / "made");
    // With one archiver to be found and the system's programs shut out, a pass cannot be owed to
    // another archiver.
    OnlyOnPath(c.archiver);
    fs::remove(work_ / "DESC.TXT");

    const auto result = Run({c.archive, "DESC.TXT", "/D", "/U"}, {.system_programs = false});

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    // The console gets the square as UTF-8, while the description file checked below holds the
    // single byte FEh.
    EXPECT_EQ(Tail(result), (std::vector<std::string>{kDateLine + " " + kSquare + " DIZ", kSizeLine,
                                                      "", "Exit Code = 0"}));
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{c.archive, "DESC.TXT"}));
    // The header line shows the name in upper case, game-1.0.tar.gz as GAME-1.0.TAR.GZ, though the
    // file on disk keeps its own spelling.
    std::string shown = c.archive;
    for (char& letter : shown) letter = static_cast<char>(std::toupper(letter));
    // A missing file is reported as a failure of this case alone, and the loop goes on to the
    // next.
    if (fs::exists(work_ / "DESC.TXT")) {
      EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
                Crlf({HeaderLineOf(shown, work_ / c.archive, "Not a DOS upload"),
                      kIndent + "|   second line", kIndent + kDateLine + " \xFE DIZ",
                      kIndent + kSizeLine}));
    } else {
      ADD_FAILURE() << "no description file";
    }
    // Removed only now, because the expected header line is made from the archive on disk.
    fs::remove(work_ / c.archive);
  }
  // If every case was left out, nothing was checked, and the test must show as skipped, not
  // passed.
  if (auto why = AllCasesLeftOut(std::size(cases))) GTEST_SKIP() << *why;
}

// No archiver runs and the sysop's file keeps its bytes: the survey ends the run, saying why.
TEST_F(LibraryTypesRun, AFileThatIsNoArchiveOfItsTypeIsRefused) {
  const fs::path made = work_ / "made";
  fs::create_directory(made);
  ASSERT_TRUE(testing_support::MakeTar(made, "plain.tar", kMembers, '\0'));
  ASSERT_TRUE(testing_support::MakeTar(made, "gzip.tgz", kMembers, 'z'));
  const std::string plain_tar = ReadFile(made / "plain.tar");
  const std::string gzip_tar = ReadFile(made / "gzip.tgz");
  std::string secret_7z, cut_7z;
  // Without 7zz both strings stay empty; the two cases that use them name it as maker and are then
  // left out.
  if (testing_support::ToolInstalled("7zz")) {
    testing_support::ProcessOptions in_made;
    in_made.directory = made;
    // With -mhe=on the list of members is encrypted along with the data, so even a survey that
    // extracts nothing cannot read it.
    const std::vector<std::string> encrypting = {"7zz", "a",         "-bso0",    "-mhe=on",
                                                 "-pX", "secret.7z", "plain.tar"};
    ASSERT_EQ(testing_support::RunProgram("/usr/bin/env", encrypting, in_made).exit_status, 0);
    secret_7z = ReadFile(made / "secret.7z");
    ASSERT_TRUE(testing_support::MakeSevenZip(made, "whole.7z", kMembers));
    // The first 40 bytes keep the signature but lose the list of members, which 7Z stores at the
    // end. The file is thus recognised as 7Z and fails only when read.
    cut_7z = ReadFile(made / "whole.7z").substr(0, 40);
  }
  fs::remove_all(made);
  // Standard error tells a file of another type ("is not a") from one that begins properly but is
  // cut short ("cannot be read as a"); the console line is the same for both.
  const struct {
    std::string archive, bytes, says, maker, console;
  } cases[] = {
      {"NOTE.7Z", "A text file, not an archive\r\n", "is not a 7Z archive", "", "Not a 7Z archive!"},
      {"NOTE.RAR", "A text file, not an archive\r\n", "is not a RAR archive", "",
       "Not a RAR archive!"},
      {"EMPTY.TGZ", "", "is not a TGZ archive", "", "Not a TGZ archive!"},
      {"PLAIN.TGZ", plain_tar, "is not a TGZ archive", "", "Not a TGZ archive!"},
      {"GZIP.TAR", gzip_tar, "is not a TAR archive", "", "Not a TAR archive!"},
      {"game-1.0.tar.bz2", gzip_tar, "is not a TAR.BZ2 archive", "", "Not a TAR.BZ2 archive!"},
      {"GZIP.TBZ2", gzip_tar, "is not a TBZ2 archive", "", "Not a TBZ2 archive!"},
      {"PLAIN.TAZ", plain_tar, "is not a TAZ archive", "", "Not a TAZ archive!"},
      {"game-1.0.tar.Z", gzip_tar, "is not a TAR.Z archive", "", "Not a TAR.Z archive!"},
      {"CUT.TGZ", gzip_tar.substr(0, gzip_tar.size() / 2), "cannot be read as a TGZ archive", "",
       "Not a TGZ archive!"},
      {"CUT.7Z", cut_7z, "cannot be read as a 7Z archive", "7zz", "Not a 7Z archive!"},
      {"SECRET.7Z", secret_7z, "its list of members is encrypted and needs a password", "7zz",
       "Not a 7Z archive!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    if (CaseLacks({c.maker})) continue;
    WriteFile(work_ / c.archive, c.bytes);
    WriteFile(work_ / "DESC.TXT", kOldEntry);

    const auto result = Run({c.archive, "DESC.TXT", "/D"}, {.system_programs = false});

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(Tail(result), (std::vector<std::string>{c.console, "", "Exit Code = 1"}));
    EXPECT_NE(result.err.find("updesc: " + c.archive), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{c.archive, "DESC.TXT"}));
    fs::remove(work_ / c.archive);
  }
  if (auto why = AllCasesLeftOut(std::size(cases))) GTEST_SKIP() << *why;
}

// Opened for reading, a FIFO would hold the run until something wrote to it.
TEST_F(LibraryTypesRun, AFifoOfTheNameIsRefusedWithoutWaiting) {
  ASSERT_EQ(RunIn("/usr/bin/mkfifo", {"PIPE.7Z"}).exit_status, 0);
  WriteFile(work_ / "DESC.TXT", kOldEntry);

  // The time limit turns a run that blocks on the FIFO into a failure after 10 seconds instead of
  // a test that hangs.
  const auto result =
      Run({"PIPE.7Z", "DESC.TXT"}, {.system_programs = false, .timeout_seconds = 10});

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("updesc: cannot read PIPE.7Z: not a regular file"), std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
}

}  // namespace
