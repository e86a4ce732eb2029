// Opening: extension probing, the type from the name, signatures, and the session's life cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "support/errors.h"
#include "support/files.h"
#include "testing/archive_images.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/walk_helpers.h"

namespace archive_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

// A one-member archive of `type` whose member is named `member`, so a walk shows which file it
// opened.
std::string OneMember(std::int16_t type, const std::string& member) {
  ArchiveImage image;
  // Each archive is closed with its format's own ending, so that a walk past the one member finds
  // a proper end. The member's data is the single byte "x" throughout.
  switch (type) {
    case archive::kArcType:
      return AddArc(image, 2, member, "x", 1, kDay1).Add(ArcEnd()).bytes();
    case archive::kLzhType:
      return AddLzh(image, member, "x", 1, kDay1).Add(ByteBuilder().U8(0)).bytes();
    case archive::kZipType:
      return AddZip(image, member, "x", 1, kDay1).Add(ZipCentralDirectory()).bytes();
    case archive::kZooType:
      return ZooArchive({{member, 1, 1, kDay1}}).bytes();
    // Type 5, ARJ, is built here, as is any number not listed above. An ARJ file opens with a
    // header for the archive itself, which has to come before the first member.
    default:
      image.Add(ArjHeader(34, 2, "A.ARJ", 0x5B6D1A2B, 0, kDay1));
      return AddArj(image, kArjFixedPart, 0, member, "x", 1, kDay1).Add(ArjEnd()).bytes();
  }
}

// The session is kept after it has been closed, because tests read fields that outlast the close,
// such as ArchiveType and EntryMask.
struct Opened {
  std::int16_t status = 0;
  archive::ArchiveSession session;
  std::string name;  // of the member stood on
};

// Opens and closes in one go, so the caller has nothing to release. The name is read before the
// close and only when the open stood on a member; otherwise it stays empty.
Opened Open(std::string_view name, std::string_view mask = "*.*") {
  Opened opened;
  archive::ArchiveOpen(opened.session, name, mask, opened.status);
  if (opened.status == archive::kOnMember) opened.name = archive::EntryName(opened.session);
  archive::ArchiveClose(opened.session);
  return opened;
}

// The rows fix the order pair by pair: .ZIP before .LZH, .ARC before .PAK, .PAK before .ZOO and
// .ARJ, and .ZOO before .ARJ. With FOO.ARJ, FOO.ZOO and FOO.PAK present, "FOO" opens FOO.PAK as
// type 1. Letter case does not matter for the file, its extension or its directory.
TEST(ArchiveOpen, ProbesExtensionsInOrderForANameWithoutAFullStop) {
  struct File {
    std::string name;
    std::int16_t type;
  };
  struct Case {
    std::vector<File> files;
    std::string name;
    std::int16_t type;
    std::string opened;  // the file whose member is reported
  } cases[] = {
      {{{"FOO.LZH", 2}, {"FOO.ZIP", 3}}, "FOO", 3, "FOO.ZIP"},
      {{{"FOO.ARJ", 5}}, "FOO", 5, "FOO.ARJ"},
      {{{"FOO.ARJ", 5}, {"FOO.ZOO", 4}, {"FOO.PAK", 1}}, "FOO", 1, "FOO.PAK"},
      {{{"FOO.PAK", 1}, {"FOO.ARC", 1}}, "FOO", 1, "FOO.ARC"},
      {{{"FOO.ZOO", 4}, {"FOO.ARJ", 5}}, "FOO", 4, "FOO.ZOO"},
      {{{"foo.lzh", 2}}, "FOO", 2, "foo.lzh"},
      {{{"FOO.ZIP", 3}}, "foo", 3, "FOO.ZIP"},
      {{{"SUB/FOO.ZIP", 3}}, "sub/foo", 3, "SUB/FOO.ZIP"},
      // .LHA is probed after the six, so it wins over none of them.
      {{{"FOO.LHA", 2}}, "FOO", 2, "FOO.LHA"},
      {{{"FOO.LHA", 2}, {"FOO.ARJ", 5}}, "FOO", 5, "FOO.ARJ"},
      {{{"FOO.LHA", 2}, {"FOO.ARC", 1}}, "FOO", 1, "FOO.ARC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " with " + c.files.front().name);
    // Each case gets a directory of its own, or files left by an earlier case would join the
    // probing.
    TempDir dir(true);
    for (const auto& file : c.files) {
      // A bare file name has an empty parent path, which cannot be created, so "." stands in for
      // it.
      fs::create_directories(fs::path(file.name).parent_path().empty()
                                 ? fs::path(".")
                                 : fs::path(file.name).parent_path());
      // The member is named after its archive file, so the name read back tells which of several
      // candidates was opened.
      WriteFile(file.name, OneMember(file.type, fs::path(file.name).filename().string()));
    }
    Opened opened = Open(c.name);
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.session.ArchiveType, c.type);
    EXPECT_EQ(opened.name, fs::path(c.opened).filename().string());
    // Counts the entries at the top level only. The case with SUB/FOO.ZIP still fits, as its one
    // file lies in one directory.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(c.files.size()))
        << "nothing is created when a probe finds the file";
  }
}

// The type comes from the last three characters in either letter case, whether or not a full stop
// precedes them: XZIP is opened as a ZIP under just that name. A full stop in the directory part,
// as in dir.d/x.zip, changes nothing.
TEST(ArchiveOpen, TakesTheTypeFromTheLastThreeCharacters) {
  struct Case {
    std::string name;
    std::int16_t type;
  } cases[] = {
      {"x.arc", 1}, {"X.PAK", 1}, {"x.Lzh", 2},       {"x.zip", 3}, {"X.ZOO", 4},
      {"x.arj", 5}, {"x.lha", 2}, {"dir.d/x.zip", 3}, {"XZIP", 3},  {"XLHA", 2},
  };
  TempDir dir(true);
  fs::create_directory("dir.d");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.name, OneMember(c.type, "M.TXT"));
    Opened opened = Open(c.name);
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.session.ArchiveType, c.type);
    EXPECT_EQ(opened.name, "M.TXT");
  }
}

// A name holding "." anywhere is never probed, so these name no format and open nothing.
TEST(ArchiveOpen, OpensNothingForAnUnknownExtension) {
  TempDir dir(true);
  // These two archives are bait: if "./FOO" or "SUB.D/FOO" were probed in spite of the full stop,
  // the probe would find one of them.
  WriteFile("FOO.ZIP", OneMember(archive::kZipType, "A.TXT"));
  fs::create_directory("SUB.D");
  WriteFile("SUB.D/FOO.ZIP", OneMember(archive::kZipType, "A.TXT"));
  archive::ArchiveSession session;
  std::int16_t status = 0;
  // A successful open first gives the session a type, so the loop can show that a failed open
  // leaves it as it was.
  archive::ArchiveOpen(session, "FOO.ZIP", "*.*", status);
  ASSERT_EQ(status, 0);
  archive::ArchiveClose(session);
  // Taken after the close, so a file left open by any of the failed opens below would show as a
  // higher count.
  const int files_open = support::OpenFileCount();
  for (std::string name : {"FOO.TXT", "FOO.", "./FOO", "SUB.D/FOO", "BAR", "ZI", ""}) {
    SCOPED_TRACE(name);
    // Set back to 0 each time, so that the 9999 is known to come from this open and not from the
    // name before.
    status = 0;
    archive::ArchiveOpen(session, name, "*.*", status);
    EXPECT_EQ(status, 9999);
    EXPECT_EQ(session.ArchiveFile, 0);
    EXPECT_EQ(session.ArchiveType, archive::kZipType) << "keeps the type of the archive before";
    EXPECT_EQ(support::OpenFileCount(), files_open);
  }
  EXPECT_FALSE(fs::exists("BAR"));
}

// Opening for binary access would make the file: a missing archive, or a link's missing
// target, is never created, and nothing is left open.
TEST(ArchiveOpen, NeverCreatesAMissingArchive) {
  TempDir dir(true);
  // The link exists but its target does not. Opening it in a way that creates files would make
  // GONE.ZIP through the link.
  fs::create_symlink("GONE.ZIP", "LINK.ZIP");
  const int files_open = support::OpenFileCount();
  // The last name has an extension, so its missing directory ends in status 9999. A name without
  // one, such as NODIR/FOO, raises a run-time error from the probing instead.
  for (std::string name : {"new.zip", "NEW.LZH", "LINK.ZIP", "NODIR/NEW.ARJ"}) {
    SCOPED_TRACE(name);
    archive::ArchiveSession session;
    std::int16_t status = 0;
    archive::ArchiveOpen(session, name, "*.*", status);
    EXPECT_EQ(status, 9999);
    EXPECT_EQ(session.ArchiveFile, 0);
    EXPECT_FALSE(session.SignatureFound);
    EXPECT_EQ(support::OpenFileCount(), files_open);
  }
  // The listing shows the link itself, so LINK.ZIP has to be the only entry left.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(".")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"LINK.ZIP"});
  EXPECT_FALSE(fs::exists("GONE.ZIP"));
}

// Whether the file is an archive of its type at all: its signature at the start, an empty
// archive's end mark, or for a ZIP an end record.
TEST(ArchiveOpen, NeedsTheSignatureAtTheStart) {
  ArchiveImage zip;
  AddZip(zip, "A.TXT", "a", 1, kDay1).Add(ZipCentralDirectory());
  // A ZIP end record takes 22 bytes, the last two giving the length of the comment after it. Four
  // signature bytes and 18 zeros are therefore a whole record, while 17 zeros leave it a byte
  // short. A stated length of 4 fits "note", and 5 runs past the end of the file.
  struct Case {
    const char* label;
    const char* name;
    std::string bytes;
    bool signature;
  } cases[] = {
      {"an arj named .ZIP", "FOO.ZIP", OneMember(archive::kArjType, "A.TXT"), false},
      {"a text named .ZIP", "NOTE.ZIP", "Read me first.\r\nThen run it.\r\n", false},
      {"an empty file", "NONE.ZIP", "", false},
      {"an empty zip: only the end record", "EMPTY.ZIP",
       ByteBuilder().Bytes("PK\x05\x06").Zeros(18).str(), true},
      {"an end record with a comment", "NOTED.ZIP",
       ByteBuilder().Bytes("PK\x05\x06").Zeros(16).U16(4).Bytes("note").str(), true},
      {"an end record whose comment runs past the file", "LONG.ZIP",
       ByteBuilder().Bytes("PK\x05\x06").Zeros(16).U16(5).Bytes("note").str(), false},
      {"an end record cut short", "CUTEND.ZIP", ByteBuilder().Bytes("PK\x05\x06").Zeros(17).str(),
       false},
      {"an arc that starts with its end marker", "EMPTY.ARC",
       ArcEnd().Bytes(ArcHeader(2, "A.TXT", 0, 0, kDay1).str().substr(2)).str(), true},
      {"too short for the signature", "CUT.ZIP", "PK\x03", false},
      {"lzh without the dash", "ODD.LZH", ByteBuilder().U8(30).U8(0).Bytes("lh0-").Zeros(30).str(),
       false},
      {"zoo without its tag", "ODD.ZOO", ByteBuilder().Bytes("ZOO 2.10 Archive.").Zeros(40).str(),
       false},
      {"arj with the identifier reversed", "ODD.ARJ", "\xEA\x60" + std::string(60, '\0'), false},
      {"arc without its marker", "ODD.ARC", "\x1B\x02" + std::string(40, '\0'), false},
      {"zip signature and nothing more", "SIG.ZIP", "PK\x03\x04", true},
  };
  TempDir dir(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(c.name, c.bytes);
    Walk walk = WalkArchive(c.name);
    // Every row ends with 9999, also where the signature is found, because no member follows to
    // stand on. A caller who wants to tell an empty archive from a file of another kind has to
    // look at the signature flag, not at the status.
    EXPECT_EQ(walk.open_status, 9999);
    EXPECT_TRUE(walk.left_open);
    EXPECT_EQ(walk.signature, c.signature);
    EXPECT_TRUE(walk.members.empty());
  }
}

TEST(ArchiveOpen, KeepsTheFirstTwelveCharactersOfTheMask) {
  TempDir dir(true);
  WriteFile("A.ZIP", OneMember(archive::kZipType, "FILE_ID.DIZ"));
  Opened opened = Open("A.ZIP", "FILE_ID.DIZ_AND_MORE");
  // Twelve characters are the room of an 8.3 name. The cut leaves "FILE_ID.DIZ_", which still
  // selects FILE_ID.DIZ, so the fourth character of the extension has no say in the match.
  EXPECT_EQ(opened.session.EntryMask, "FILE_ID.DIZ_");
  EXPECT_EQ(opened.status, 0);
  EXPECT_EQ(Open("A.ZIP", "*.DIZ").status, 0);
  // An archive without a matching member gives the same 9999 as one that cannot be opened.
  EXPECT_EQ(Open("A.ZIP", "*.TXT").status, 9999);
}

// The session's archive before is closed, whatever the new name gives.
TEST(ArchiveOpen, ClosesAnArchiveStillOpenInTheSession) {
  TempDir dir(true);
  WriteFile("A.ZIP", OneMember(archive::kZipType, "A.TXT"));
  WriteFile("B.LZH", OneMember(archive::kLzhType, "B.TXT"));
  const int files_open = support::OpenFileCount();
  archive::ArchiveSession session;
  std::int16_t status = 0;
  archive::ArchiveOpen(session, "A.ZIP", "*.*", status);
  archive::ArchiveOpen(session, "B.LZH", "*.*", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(archive::EntryName(session), "B.TXT");
  // One more than at the start, not two: the second open has closed A.ZIP before holding B.LZH.
  EXPECT_EQ(support::OpenFileCount(), files_open + 1);
  // The name has no known type, so nothing new is opened, yet B.LZH must be closed all the same.
  archive::ArchiveOpen(session, "C.TXT", "*.*", status);
  EXPECT_EQ(status, 9999);
  EXPECT_EQ(session.ArchiveFile, 0);
  EXPECT_EQ(support::OpenFileCount(), files_open);
}

TEST(ArchiveClose, ClosesOnceAndLeavesTheSessionClosed) {
  TempDir dir(true);
  WriteFile("A.ZIP", OneMember(archive::kZipType, "A.TXT"));
  const int files_open = support::OpenFileCount();
  archive::ArchiveSession session;
  std::int16_t status = 0;
  archive::ArchiveOpen(session, "A.ZIP", "*.*", status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(support::OpenFileCount(), files_open + 1);
  archive::ArchiveClose(session);
  EXPECT_EQ(session.ArchiveFile, 0);
  EXPECT_EQ(support::OpenFileCount(), files_open);
  // A second close must do nothing: the handle is already 0 and the count of open files stays the
  // same. The type is still readable afterwards.
  archive::ArchiveClose(session);
  EXPECT_EQ(session.ArchiveFile, 0);
  EXPECT_EQ(session.ArchiveType, archive::kZipType);
  EXPECT_EQ(support::OpenFileCount(), files_open);
}

// While an archive is open, only status 0 lets ArchiveNext move on. Once it is closed, whatever
// status comes in, 0 included, turns into -1.
TEST(ArchiveNext, LeavesAnyStatusButZeroAloneWhileOpen) {
  TempDir dir(true);
  ArchiveImage image;
  AddZip(image, "A.TXT", "a", 1, kDay1);
  // The second member gives a wrongly taken step somewhere to go, so it would show in the entry
  // name.
  AddZip(image, "B.TXT", "b", 1, kDay1).Add(ZipCentralDirectory());
  WriteFile("A.ZIP", image.bytes());
  archive::ArchiveSession session;
  std::int16_t status = 0;
  archive::ArchiveOpen(session, "A.ZIP", "*.*", status);
  for (std::int16_t other : {std::int16_t{9999}, std::int16_t{-1}, std::int16_t{5}}) {
    SCOPED_TRACE(other);
    status = other;
    archive::ArchiveNext(session, status);
    EXPECT_EQ(status, other);
    EXPECT_EQ(archive::EntryName(session), "A.TXT");
    // The one header read is that of A.TXT during the open; a higher count would mean B.TXT had
    // been read too.
    EXPECT_EQ(session.HeaderReads, 1);
  }
  archive::ArchiveClose(session);
  for (std::int16_t any : {std::int16_t{0}, std::int16_t{9999}, std::int16_t{5}}) {
    status = any;
    archive::ArchiveNext(session, status);
    EXPECT_EQ(status, -1);
  }
}

// A missing directory part is a failure of the directory search, not bad archive bytes.
TEST(ArchiveOpen, LetsTheDirectorySearchFailureThrough) {
  TempDir dir(true);
  archive::ArchiveSession session;
  std::int16_t status = 0;
  // The name has no full stop, so the open searches the directory for candidates and that search
  // raises the error. It reaches the caller as an error, not as status 9999, and leaves the
  // session without an open file.
  testing_support::ExpectRunTimeError(
      support::kPathNotFound, [&] { archive::ArchiveOpen(session, "NODIR/FOO", "*.*", status); });
  EXPECT_EQ(session.ArchiveFile, 0);
}

}  // namespace
}  // namespace archive_testing
