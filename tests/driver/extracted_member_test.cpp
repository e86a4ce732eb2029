// What an archiver leaves as FILE_ID.DIZ is read only when it is the member the survey chose:
// the unpacked size and the CRC its header states. Stand-in archivers that write other bytes,
// and real ones that take another member for it (a "../" name, a Unicode-path field).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testing/archive_images.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ByteBuilder;
using testing_support::Crlf;
using testing_support::DosDate;
using testing_support::HeaderLineOf;
using testing_support::kOldEntry;
using testing_support::LzhLevel2Member;
using testing_support::LzhMember;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::ZipCrc32;
using testing_support::ZipExtraBlock;
using testing_support::ZipOf;
using testing_support::ZipWithDiz;

const std::string kText = "The member's own text\r\n";
const std::string kOtherText = "Another member's text, somewhat longer\r\n";

// An ARJ of one member FILE_ID.DIZ holding `text`, stored, with its true CRC-32.
std::string ArjWithDiz(const std::string& text) {
  using archive_testing::ArjHeader;
  using archive_testing::kArjEarlyFixedPart;
  using archive_testing::kDay1;
  const auto size = static_cast<std::uint32_t>(text.size());
  std::string member = ArjHeader(kArjEarlyFixedPart, 0, "FILE_ID.DIZ", size, size, kDay1).str();
  constexpr std::size_t kCrcField = 24;
  member.replace(kCrcField, 4, ByteBuilder().U32(ZipCrc32(text)).str());
  return ArjHeader(kArjEarlyFixedPart, 2, "UPLOAD.ARJ", 0, 0, kDay1).str() + member + text +
         archive_testing::ArjEnd().str();
}

std::string LzhWithDiz(const std::string& text) {
  return LzhMember(0, "FILE_ID.DIZ", text, DosDate(1994, 3, 15)) + std::string(1, '\0');
}

class ExtractedMemberTest : public testing_support::UpdescRunTest {
 protected:
  // The run failed as a failed extraction does, saying `reason` on standard error, and the
  // description file is as it was.
  void ExpectCompressionError(const testing_support::ProcessResult& run,
                              const std::string& reason) {
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    const std::vector<std::string> tail = Tail(run);
    ASSERT_GE(tail.size(), 3u) << run.out;
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"Compression Error!", "", "Exit Code = 1"}));
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
  }
};

TEST_F(ExtractedMemberTest, StandInsThatWriteOtherBytesFailAsAnExtraction) {
  struct Format {
    std::string archive, archiver, bytes, crc;
  } formats[] = {
      {"DEMO.ZIP", "pkunzip", ZipWithDiz(kText), "CRC-32"},
      {"DEMO.ARJ", "arj", ArjWithDiz(kText), "CRC-32"},
      {"DEMO.LZH", "lhasa", LzhWithDiz(kText), "CRC-16"},
  };
  std::string same_length = kText;
  same_length[4] = 'M';
  struct Written {
    std::string label, bytes, reason;  // no reason: read as the member's text
  } written[] = {
      {"the member's bytes", kText, ""},
      {"other bytes of the same length", same_length, "has CRC-"},
      {"a cut file", kText.substr(0, 9), "holds 9 bytes, its header states 23"},
      {"an empty file", "", "holds 0 bytes"},
      {"more bytes", kText + kText, "holds 46 bytes"},
  };
  for (const Format& format : formats) {
    WriteFile(work_ / format.archive, format.bytes);
    for (const Written& w : written) {
      SCOPED_TRACE(format.archive + ", " + w.label);
      StandInWritingDiz(format.archiver, w.bytes);
      WriteFile(work_ / "DESC.TXT", kOldEntry);
      const auto run = Run({format.archive, "DESC.TXT"});
      if (w.reason.empty()) {
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
                  Crlf({HeaderLineOf(format.archive, work_ / format.archive,
                                     "The member's own text")}));
      } else {
        ExpectCompressionError(run, w.reason);
        if (w.reason.starts_with("has")) {
          EXPECT_NE(run.err.find(format.crc), std::string::npos) << run.err;
        }
      }
      EXPECT_EQ(WorkFiles(), (std::set<std::string>{format.archive, "DESC.TXT"}));
    }
    fs::remove(work_ / format.archive);
  }
}

// What an archiver leaves that is no regular file is never read, and standard error says what
// it left.
TEST_F(ExtractedMemberTest, WhatIsNoRegularFileIsNamedAndNotRead) {
  WriteFile(work_ / "DEMO.ZIP", ZipWithDiz(kText));
  struct Left {
    std::string label, script, reason;
  } cases[] = {
      {"nothing", "true\n", "updesc: pkunzip did not extract FILE_ID.DIZ"},
      {"a link", "ln -s /etc/passwd FILE_ID.DIZ\n",
       "updesc: FILE_ID.DIZ as extracted by pkunzip is a symbolic link: not read"},
      {"a directory", "mkdir FILE_ID.DIZ\n",
       "updesc: FILE_ID.DIZ as extracted by pkunzip is a directory: not read"},
      {"a FIFO", "mkfifo FILE_ID.DIZ\n",
       "updesc: FILE_ID.DIZ as extracted by pkunzip is no regular file: not read"},
  };
  for (const Left& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn("pkunzip", c.script);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    ExpectCompressionError(Run({"DEMO.ZIP", "DESC.TXT"}), c.reason);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DEMO.ZIP", "DESC.TXT"}));
  }
}

// A ZIP member whose local header leaves its CRC zero, as some writers do for a record after the
// data, still has its size checked; an empty one is empty.
TEST_F(ExtractedMemberTest, ZipMemberWithoutItsCrcHasItsSizeChecked) {
  struct Case {
    std::string label, member, written, reason;
  } cases[] = {
      {"an empty member, bytes written", "", kText, "holds 23 bytes, its header states 0"},
      {"a member without its CRC, a cut file", kText, kText.substr(0, 9), "holds 9 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "DEMO.ZIP", testing_support::ZipOf({{.name = "FILE_ID.DIZ", .data = c.member},
                                                          {.name = "README.TXT", .data = "hello"}}));
    StandInWritingDiz("pkunzip", c.written);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    ExpectCompressionError(Run({"DEMO.ZIP", "DESC.TXT"}), c.reason);
  }
}

// The children may write 16 MiB: a member stated larger is never extracted.
TEST_F(ExtractedMemberTest, MemberLargerThanAnArchiverMayWriteIsNotExtracted) {
  constexpr std::uint32_t kLimit = 16 * 1024 * 1024;
  const fs::path ran = bin_ / "ran";
  StandIn("pkunzip", "touch '" + ran.string() + "'\nprintf 'short\\r\\n' > FILE_ID.DIZ\n");
  struct Case {
    std::uint32_t stated;
    bool extracted;
    std::string reason;
  } cases[] = {
      {kLimit, true, "holds 7 bytes, its header states 16777216"},
      {kLimit + 1, false, "unpacks to 16777217 bytes, more than an archiver may write"},
      {0xFFFFFFFF, false, "unpacks to 4294967295 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stated);
    fs::remove(ran);
    // Deflated, so that the stated size is not the packed one.
    WriteFile(work_ / "BIG.ZIP", ZipOf({{"FILE_ID.DIZ", "deflated data", 8, c.stated}}));
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    ExpectCompressionError(Run({"BIG.ZIP", "DESC.TXT", "/D"}), c.reason);
    EXPECT_EQ(fs::exists(ran), c.extracted);
  }
}

// lhasa takes a member "../FILE_ID.DIZ" (and the like) for FILE_ID.DIZ and writes it over the
// one the survey chose: the run then fails rather than publish the other member's text. (Names
// that stay in the upload, "./FILE_ID.DIZ" among them, are FILE_ID.DIZ: folded_names_test.)
TEST_F(ExtractedMemberTest, LzhMemberWhoseNameLeadsOutIsNotTakenForFileIdDiz) {
  UPDESC_SKIP_WITHOUT("lhasa");
  OnlyOnPath("lhasa");
  const unsigned date = DosDate(1994, 3, 15);
  const std::string diz = LzhMember(0, "FILE_ID.DIZ", kText, date);
  struct Case {
    std::string label, second;
  } cases[] = {
      {"../", LzhMember(0, "../FILE_ID.DIZ", kOtherText, date)},
      {"..\\", LzhMember(0, "..\\FILE_ID.DIZ", kOtherText, date)},
      {"a level-2 directory ..",
       LzhLevel2Member({{0x02, "..\xFF"}, {0x01, "FILE_ID.DIZ"}}, kOtherText, 763732800)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "TWO.LZH", diz + c.second + std::string(1, '\0'));
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    ExpectCompressionError(Run({"TWO.LZH", "DESC.TXT"}, {.system_programs = false}),
                           "holds 40 bytes, its header states 23");
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"TWO.LZH", "DESC.TXT"}));
  }
}

// The header's name says README.TXT, its Unicode-path field (7075h) FILE_ID.DIZ: unzip, 7zz and
// bsdtar read the field and extract that member over the one the survey chose.
TEST_F(ExtractedMemberTest, ZipMemberRenamedByItsUnicodePathIsNotTakenForFileIdDiz) {
  const std::string unicode_path =
      ByteBuilder().U8(1).U32(ZipCrc32("README.TXT")).Bytes("FILE_ID.DIZ").str();
  const std::string upload =
      ZipOf({{.name = "FILE_ID.DIZ", .data = kText, .with_crc = true},
             {.name = "README.TXT",
              .data = kOtherText,
              .extra = ZipExtraBlock(0x7075, unicode_path),
              .with_crc = true}});
  const std::string tools[] = {"unzip", "7zz", "bsdtar"};
  for (const std::string& tool : tools) {
    SCOPED_TRACE(tool);
    if (CaseLacks({tool})) continue;
    OnlyOnPath(tool);
    WriteFile(work_ / "RENAMED.ZIP", upload);
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    ExpectCompressionError(Run({"RENAMED.ZIP", "DESC.TXT"}, {.system_programs = false}),
                           "holds 40 bytes, its header states 23");
  }
  if (auto why = AllCasesLeftOut(std::size(tools))) GTEST_SKIP() << *why;
}

// An encrypted FILE_ID.DIZ is never extracted: without its password bsdtar leaves bytes of the
// stated length, and an AES member states no CRC to tell them from the text.
TEST_F(ExtractedMemberTest, EncryptedMemberIsNotExtracted) {
  UPDESC_SKIP_WITHOUT("7zz", "bsdtar");
  const fs::path made = tmp_ / "made";
  fs::create_directory(made);
  WriteFile(made / "FILE_ID.DIZ", kText);
  testing_support::ProcessOptions in_made;
  in_made.directory = made;
  ASSERT_EQ(testing_support::RunProgram("/usr/bin/env",
                                        {"7zz", "a", "-tzip", "-bso0", "-psecret",
                                         "-mem=AES256", "SECRET.ZIP", "FILE_ID.DIZ"},
                                        in_made)
                .exit_status,
            0);
  fs::copy_file(made / "SECRET.ZIP", work_ / "SECRET.ZIP");
  fs::remove_all(made);
  OnlyOnPath("bsdtar");
  WriteFile(work_ / "DESC.TXT", kOldEntry);
  ExpectCompressionError(Run({"SECRET.ZIP", "DESC.TXT"}, {.system_programs = false}),
                         "FILE_ID.DIZ is encrypted: not extracted");
}

// zip writing to a pipe leaves the CRC and the packed size to a record after the data: with
// nothing stated, the text is read as it always was.
TEST_F(ExtractedMemberTest, StreamedZipIsReadAsBefore) {
  UPDESC_SKIP_WITHOUT("zip", "unzip");
  WriteFile(work_ / "FILE_ID.DIZ", kText);
  const auto zipped = RunIn("/bin/sh", {"-c", "zip -q - FILE_ID.DIZ | cat > STREAM.ZIP"});
  ASSERT_EQ(zipped.exit_status, 0) << zipped.err;
  fs::remove(work_ / "FILE_ID.DIZ");
  // General-purpose flag bit 3: the data descriptor.
  ASSERT_EQ(ReadFile(work_ / "STREAM.ZIP")[6] & 0x08, 0x08);
  const auto run = Run({"STREAM.ZIP", "DESC.TXT", "/D"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const std::string text = ReadFile(work_ / "DESC.TXT");
  EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
            Crlf({HeaderLineOf("STREAM.ZIP", work_ / "STREAM.ZIP", "The member's own text")}));
}

}  // namespace
