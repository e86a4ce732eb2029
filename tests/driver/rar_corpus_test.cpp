// The real RARs of the corpus (RAR 1.5 to 5, solid ones, recovery records, service blocks,
// encrypted data): their members and sizes as lsar lists them, and FILE_ID.DIZ, made of one of
// their members by renaming it, extracted from each kind by the archivers that unpack it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/rar_builder.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

struct Listing {
  std::int64_t members = 0;
  std::uint64_t bytes = 0;
};

// `lsar -l`: one numbered line per member, its size the third column ("----------" for a RAR 5
// directory); nothing when lsar fails.
std::optional<Listing> LsarListing(const fs::path& archive) {
  const auto result = testing_support::RunProgram("/usr/bin/env", {"lsar", "-l", archive}, {});
  if (result.exit_status != 0) return std::nullopt;
  Listing listing;
  for (const std::string& line : testing_support::Lines(result.out)) {
    std::istringstream fields(line);
    std::string index, flags, size;
    if (!(fields >> index >> flags >> size) || !index.ends_with('.') ||
        index.find_first_not_of("0123456789.") != std::string::npos) {
      continue;
    }
    ++listing.members;
    if (size.find_first_not_of("0123456789") == std::string::npos)
      listing.bytes += std::stoull(size);
  }
  return listing;
}

using RarCorpus = testing_support::UpdescRunTest;

// Copied under one name: lsar takes Rar5.rar beside Rar2.rar and Rar4.rar for a volume of a set.
TEST_F(RarCorpus, MembersAndSizesAreThoseLsarLists) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  UPDESC_SKIP_WITHOUT("lsar");
  int archives = 0;
  for (const auto& entry : fs::directory_iterator(testing_support::CorpusFile("rar"))) {
    SCOPED_TRACE(entry.path().filename().string());
    fs::copy_file(entry.path(), work_ / "UPLOAD.RAR", fs::copy_options::overwrite_existing);
    const std::optional<Listing> listing = LsarListing(work_ / "UPLOAD.RAR");
    ASSERT_TRUE(listing.has_value());
    WriteFile(work_ / "DESC.TXT", testing_support::kOldEntry);

    const auto result = Run({"UPLOAD.RAR", "DESC.TXT", "/U"}, {.system_programs = false});

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    const auto tail = Tail(result);
    ASSERT_GE(tail.size(), 2u) << result.out;
    EXPECT_TRUE(tail[0].starts_with(testing_support::DateLineStart(listing->members))) << tail[0];
    EXPECT_EQ(tail[1], testing_support::SizeLineOf(listing->bytes));
    ++archives;
  }
  EXPECT_GE(archives, 15);
}

// Each kind with one member renamed FILE_ID.DIZ, its data as the archiver packed it; whether
// unar 1.10.1 and bsdtar 3.6.2 alone extract it, as measured, and that the archivers on PATH in
// their order always do.
TEST_F(RarCorpus, EachKindHasItsDescriptionExtractedInTheArchiversOrder) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  const struct {
    std::string file, member;
    bool unar, bsdtar;
  } cases[] = {
      // bsdtar unpacks RAR 1.5 and 2.0 data into other bytes, which the CRC check finds.
      {"rar/Rar15.rar", "TECT.TXT", true, false},
      {"rar/Rar2.rar", "????.txt", true, false},
      {"rar/RAR250.RAR", "TESTDAT3.TXT", true, false},  // solid 2.0, the last member
      {"rar/Rar4.rar", "????.txt", true, true},
      {"rar/commented.rar", "file.txt", true, true},
      {"rar/linux_rar.rar", "plain.txt", true, true},
      {"rar/solid.rar", "unrardll.txt", true, false},                // solid 2.9, the second member
      {"rar/latest_winrar.rar", "2.txt", true, false},               // solid, a recovery record
      {"rar/dirs_and_extra_headers.rar", "file1.txt", true, false},  // ACLs, streams
      {"rar/Rar5.rar", "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", true, true},
      // unar 1.10 writes nothing for a member after the first of a solid RAR 5.
      {"rar/Rar5.solid.rar", "exe/test.exe", false, true},
  };
  int runs = 0;
  for (const auto& c : cases) {
    const std::optional<std::string> renamed = testing_support::RarWithMemberRenamed(
        ReadFile(testing_support::CorpusFile(c.file)), c.member, "FILE_ID.DIZ");
    ASSERT_TRUE(renamed.has_value()) << c.file;
    for (const std::string archiver : {"unar", "bsdtar", ""}) {
      SCOPED_TRACE(c.file + " by " + (archiver.empty() ? "the archivers on PATH" : archiver));
      if (CaseLacks({archiver})) continue;
      const bool extracted = archiver == "unar" ? c.unar : archiver == "bsdtar" ? c.bsdtar : true;
      WriteFile(work_ / "UPLOAD.RAR", *renamed);
      fs::remove(work_ / "DESC.TXT");
      if (!archiver.empty()) OnlyOnPath(archiver);

      const auto result =
          Run({"UPLOAD.RAR", "DESC.TXT", "/D"}, {.system_programs = archiver.empty()});

      EXPECT_EQ(result.exit_status, extracted ? 0 : 1) << result.out << result.err;
      EXPECT_EQ(fs::exists(work_ / "DESC.TXT"), extracted);
      if (extracted && fs::exists(work_ / "DESC.TXT")) {
        EXPECT_TRUE(ReadFile(work_ / "DESC.TXT").starts_with("UPLOAD.RAR "));
      }
      ++runs;
    }
  }
  if (auto why = AllCasesLeftOut(std::size(cases) * 3)) GTEST_SKIP() << *why;
  EXPECT_GT(runs, 0);
}

// Its data is encrypted: no archiver is asked.
TEST_F(RarCorpus, AnEncryptedMemberIsNotExtracted) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  const std::optional<std::string> renamed = testing_support::RarWithMemberRenamed(
      ReadFile(testing_support::CorpusFile("rar/encrypted_only_files.rar")), "encfile2.txt",
      "FILE_ID.DIZ");
  ASSERT_TRUE(renamed.has_value());
  WriteFile(work_ / "UPLOAD.RAR", *renamed);

  const auto result = Run({"UPLOAD.RAR", "DESC.TXT"});

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("updesc: FILE_ID.DIZ is encrypted: not extracted"), std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(work_ / "DESC.TXT"));
}

}  // namespace
