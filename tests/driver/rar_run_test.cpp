// Whole runs of the built program on RARs built here with stored members, one of each kind the
// walk reads: extracted by unar and by bsdtar alone on PATH, and by the archivers on PATH in
// their order; and the RARs whose members are not read, refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/rar_builder.h"
#include "testing/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const std::string kSquare = "\xE2\x96\xA0";  // FEh as the console shows it
const std::string kDiz = "RAR upload\r\n\r\n  second line\r\n";
const std::string kReadme = "hello\n";
const std::string kDateLine = "| 2 Files - New:12/31/01  Old:03/15/94";
const std::string kSizeLine =
    "| Uncompressed Size: " + std::to_string(kDiz.size() + kReadme.size()) + " bytes";
constexpr std::uint32_t kNoon20011231 = 1009800000;  // 2001-12-31 12:00 UTC

// RAR 1.5 to 4: README.TXT of 1994-03-15, then FILE_ID.DIZ of 2001-12-31 (spelled `diz_name`),
// in a solid archive marked as following on from it.
std::string Rar4(unsigned version, unsigned main_flags, std::string_view diz_name = "FILE_ID.DIZ") {
  const unsigned later = (main_flags & kRarSolid) != 0 ? kRarSolidMember : 0;
  const unsigned host = version == 15 ? kRarMsDos : kRarWin32;
  std::string rar = std::string(kRarMarker) + RarMainHeader(main_flags);
  rar += RarFile({.name = "README.TXT", .data = kReadme, .host = host, .version = version});
  rar += RarFile({.name = std::string(diz_name),
                  .data = kDiz,
                  .date = DosDate(2001, 12, 31),
                  .flags = later,
                  .host = host,
                  .version = version});
  return rar + RarEnd();
}

// The first volume of a set: FILE_ID.DIZ whole, README.TXT going on in the next volume.
std::string Rar4FirstVolume() {
  std::string rar = std::string(kRarMarker) + RarMainHeader(kRarVolume | kRarFirstVolume);
  rar += RarFile({.name = "FILE_ID.DIZ", .data = kDiz, .date = DosDate(2001, 12, 31)});
  rar += RarFile({.name = "README.TXT", .data = kReadme, .flags = kRarSplitAfter});
  return rar + RarBlock(kRarEndBlock, 0x4001, "");
}

std::string Rar5(unsigned archive_flags) {
  return Rar5Archive({{.name = "README.TXT", .data = kReadme},
                      {.name = "FILE_ID.DIZ", .data = kDiz, .time = kNoon20011231}},
                     archive_flags);
}

std::string Rar5FirstVolume() {
  std::string rar = std::string(kRar5Marker) + Rar5Main(kRar5Volume);
  rar += Rar5File({.name = "FILE_ID.DIZ", .data = kDiz, .time = kNoon20011231});
  rar += Rar5File({.name = "README.TXT", .data = kReadme, .header_flags = 0x10});
  return rar + Rar5Block(kRar5EndBlock, Vint(1));
}

struct Kind {
  std::string label, bytes;
  std::string diz_name = "FILE_ID.DIZ";
  // Whether each archiver alone extracts the description (measured with unar 1.10.1 and bsdtar
  // 3.6.2).
  bool unar = true, bsdtar = true;
};

std::vector<Kind> Kinds() {
  return {
      {"rar 1.5", Rar4(15, 0)},
      {"rar 2.0, lower case", Rar4(20, 0, "file_id.diz"), "file_id.diz"},
      {"rar 2.9", Rar4(29, 0)},
      // bsdtar reads no solid RAR of this generation, stored or not.
      {"rar 2.9, solid", Rar4(29, kRarSolid), "FILE_ID.DIZ", true, false},
      {"rar 2.9, first volume", Rar4FirstVolume()},
      {"rar 5", Rar5(0)},
      {"rar 5, solid", Rar5(kRar5Solid)},
      {"rar 5, first volume", Rar5FirstVolume()},
  };
}

using RarRun = UpdescRunTest;

TEST_F(RarRun, EachKindIsExtractedByTheArchiversThatUnpackIt) {
  // RAR 5 times are Unix times, shown as local dates; the header line shows today.
  const ScopedEnvironmentVariable utc("TZ", "UTC");
  for (const Kind& kind : Kinds()) {
    for (const std::string archiver : {"unar", "bsdtar", ""}) {
      SCOPED_TRACE(kind.label + " by " + (archiver.empty() ? "the archivers on PATH" : archiver));
      if (CaseLacks({archiver})) continue;
      const bool extracted = archiver == "unar"     ? kind.unar
                             : archiver == "bsdtar" ? kind.bsdtar
                                                    : true;
      WriteFile(work_ / "UPLOAD.RAR", kind.bytes);
      fs::remove(work_ / "DESC.TXT");
      if (!archiver.empty()) OnlyOnPath(archiver);

      const auto result =
          Run({"UPLOAD.RAR", "DESC.TXT", "/D", "/U"}, {.system_programs = archiver.empty()});

      ASSERT_FALSE(Tail(result).empty()) << result.out;
      EXPECT_EQ(Tail(result)[0], kDateLine + " " + kSquare + " DIZ") << result.out;
      if (!extracted) {
        EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
        EXPECT_EQ(LastLine(result), "Exit Code = 1");
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"UPLOAD.RAR"});
        continue;
      }
      EXPECT_EQ(WorkFiles(), (std::set<std::string>{"UPLOAD.RAR", "DESC.TXT"}));
      EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
      EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
                Crlf({HeaderLineOf("UPLOAD.RAR", work_ / "UPLOAD.RAR", "RAR upload"),
                      kIndent + "|   second line", kIndent + kDateLine + " \xFE DIZ",
                      kIndent + kSizeLine}));
    }
  }
  if (auto why = AllCasesLeftOut(Kinds().size() * 3)) GTEST_SKIP() << *why;
}

// The header says the data is encrypted: no archiver is asked, whatever would extract it.
TEST_F(RarRun, AnEncryptedDescriptionIsNotExtracted) {
  const std::string rar4 =
      RarArchive({{.name = "FILE_ID.DIZ", .data = kDiz, .flags = kRarEncrypted}});
  const std::string record =
      Rar5Record(kRar5EncryptionRecord, Vint(0) + Vint(0) + Vint(15) + std::string(32, 's'));
  const std::string rar5 = Rar5Archive({{.name = "FILE_ID.DIZ", .data = kDiz, .records = record}});
  StandInWritingDiz("unar", kDiz);
  StandInWritingDiz("bsdtar", kDiz);
  for (const std::string& bytes : {rar4, rar5}) {
    SCOPED_TRACE(bytes == rar4 ? "rar 1.5 to 4" : "rar 5");
    WriteFile(work_ / "UPLOAD.RAR", bytes);
    WriteFile(work_ / "DESC.TXT", kOldEntry);

    const auto result = Run({"UPLOAD.RAR", "DESC.TXT"}, {.system_programs = false});

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("updesc: FILE_ID.DIZ is encrypted: not extracted"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("Compression Error!"), std::string::npos) << result.out;
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
  }
}

// The member list cannot be read: the run ends as for a file of another type, saying why.
TEST_F(RarRun, ARarWhoseMembersAreNotReadIsRefused) {
  const std::string salt(16, '\x5A');
  const struct {
    std::string label, bytes, says;
  } cases[] = {
      {"rar 1.5 to 4, headers encrypted",
       std::string(kRarMarker) + RarMainHeader(kRarEncryptedHeaders) + salt + RarEnd(),
       "updesc: UPLOAD.RAR: its list of members is encrypted and needs a password"},
      {"rar 5, archive encryption header",
       std::string(kRar5Marker) +
           Rar5Block(kRar5EncryptionBlock, Vint(0) + Vint(1) + Vint(15) + salt) + salt,
       "updesc: UPLOAD.RAR: its list of members is encrypted and needs a password"},
      {"rar 1.4", "RE~^" + std::string(40, '\0'),
       "updesc: UPLOAD.RAR is a RAR archive of version 1.4 or older, whose headers are not read"},
      {"a self-extractor's stub in front", "MZ" + std::string(60, '\0') + Rar4(29, 0),
       "updesc: UPLOAD.RAR is not a RAR archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "UPLOAD.RAR", c.bytes);
    WriteFile(work_ / "DESC.TXT", kOldEntry);

    const auto result = Run({"UPLOAD.RAR", "DESC.TXT", "/D"}, {.system_programs = false});

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(Tail(result), (std::vector<std::string>{"Not a RAR archive!", "", "Exit Code = 1"}));
    EXPECT_EQ(result.err, c.says + "\n");
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
  }
}

}  // namespace
