// Members whose names the archivers write to one file, FILE_ID.DIZ at the top of the upload
// ("./FILE_ID.DIZ", "/FILE_ID.DIZ", "sub/../FILE_ID.DIZ", the same name twice), each pair of
// equal size and other text, run with each real extractor of the type alone on PATH: where the
// type gives each member a CRC, the last one whose name an archiver is asked for as stored is
// the description and the CRC tells whether the archiver left it, so the other's text is never
// published; where it does not, the run ends. No other path is ever handed to an archiver.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/checked_archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kOldEntry;
using testing_support::ReadFile;
using testing_support::StoredMember;
using testing_support::WriteFile;
using FoldedNamesTest = testing_support::UpdescRunTest;

// Equal sizes: only the text, or its CRC, tells them apart.
const std::string kFirst = "The first member's text\r\n";
const std::string kLast = "The other member's text\r\n";

std::string ZipArchive(const std::vector<StoredMember>& members) {
  std::vector<testing_support::ZipMember> zip;
  for (const StoredMember& m : members) zip.push_back({.name = m.name, .data = m.data, .with_crc = true});
  return testing_support::ZipOf(zip);
}

std::string LzhArchive(const std::vector<StoredMember>& members) {
  std::string lzh;
  for (const StoredMember& m : members) {
    lzh += testing_support::LzhMember(0, m.name, m.data, testing_support::DosDate(1994, 3, 15));
  }
  return lzh + std::string(1, '\0');
}

struct Type {
  std::string archive;
  std::function<std::string(const std::vector<StoredMember>&)> build;
  std::vector<std::string> extractors;
  std::vector<std::string> variants;  // the names written as FILE_ID.DIZ besides it
  bool checked;                       // each member has a CRC
};

// The pair in both orders: FILE_ID.DIZ then the variant, and the variant then FILE_ID.DIZ; the
// last of each holds kLast.
std::vector<std::vector<StoredMember>> Pairs(const std::string& variant) {
  return {{{"FILE_ID.DIZ", kFirst}, {variant, kLast}}, {{variant, kFirst}, {"FILE_ID.DIZ", kLast}}};
}

// The text of the member that is the description: the last one stored as FILE_ID.DIZ itself or
// behind "./", the names an archiver is asked for.
std::string DescriptionOf(const std::vector<StoredMember>& pair) {
  const auto asked = [](const StoredMember& m) {
    return m.name == "FILE_ID.DIZ" || m.name == "./FILE_ID.DIZ";
  };
  return asked(pair[1]) ? pair[1].data : pair[0].data;
}

TEST_F(FoldedNamesTest, TheOtherMembersTextIsNeverPublished) {
  const std::vector<std::string> folded = {"FILE_ID.DIZ", "./FILE_ID.DIZ", "/FILE_ID.DIZ",
                                           "sub/../FILE_ID.DIZ"};
  const Type types[] = {
      {"UP.ZIP", ZipArchive, {"unzip", "7zz", "bsdtar"}, folded, true},
      {"UP.LZH", LzhArchive, {"lhasa", "bsdtar", "7zz"}, folded, true},
      {"UP.ARJ", testing_support::ArjOf, {"arj", "7zz"}, folded, true},
      // An ARC name has 12 bytes at most.
      {"UP.ARC", testing_support::ArcOf, {"nomarch", "arc", "unar"}, {"FILE_ID.DIZ", "/FILE_ID.DIZ"},
       true},
      // bsdtar writes the last over the first, of the same size; the run ends before it starts.
      {"UP.TAR", testing_support::TarOf, {"bsdtar", "7zz", "unar"}, folded, false},
  };
  std::size_t runs = 0;
  for (const Type& type : types) {
    std::size_t published = 0;
    for (const std::string& extractor : type.extractors) {
      if (CaseLacks({extractor})) continue;
      for (const std::string& variant : type.variants) {
        for (const std::vector<StoredMember>& pair : Pairs(variant)) {
          SCOPED_TRACE(type.archive + " with " + extractor + ": " + pair[0].name + ", then " +
                       pair[1].name);
          ++runs;
          fs::remove_all(work_.path());
          fs::create_directory(work_.path());
          WriteFile(work_ / type.archive, type.build(pair));
          WriteFile(work_ / "DESC.TXT", kOldEntry);
          OnlyOnPath(extractor);
          const auto run = Run({type.archive, "DESC.TXT"}, {.system_programs = false});
          const std::string description = ReadFile(work_ / "DESC.TXT");
          const std::string own = DescriptionOf(pair);
          const std::string other = own == kFirst ? kLast : kFirst;
          EXPECT_EQ(description.find(other.substr(0, 18)), std::string::npos) << description;
          if (run.exit_status == 0) {
            EXPECT_TRUE(type.checked) << run.out;
            EXPECT_NE(description.find(own.substr(0, 18)), std::string::npos) << description;
            ++published;
            continue;
          }
          ASSERT_GE(Tail(run).size(), 3u) << run.out;
          EXPECT_EQ(Tail(run).end()[-3], "Compression Error!");
          EXPECT_EQ(description, kOldEntry);
          if (!type.checked) {
            EXPECT_EQ(run.err, "updesc: 2 members are extracted to FILE_ID.DIZ and no CRC tells "
                               "them apart: not extracted\n");
          }
        }
      }
    }
    // The same name twice: every extractor writes the second over the first.
    if (type.checked && testing_support::ToolInstalled(type.extractors.front())) {
      EXPECT_GE(published, 2u) << type.archive;
    }
  }
  if (runs == 0) GTEST_SKIP() << "no extractor of any type on PATH";
}

// A path that only comes to FILE_ID.DIZ once its ".." or its leading "/" is taken away may hold
// anything an archiver reads as an option or as a place to write ("-d", "-o=/",
// "--use-compress-program=..."): it is never handed to one, and the run says why.
TEST_F(FoldedNamesTest, APathToTheTopLevelIsNeverHandedToAnArchiver) {
  const fs::path asked = work_ / "ASKED";
  const std::string record = "printf '%s\\n' \"$@\" >> '" + asked.string() + "'\n";
  StandIn("pkunzip", record);
  StandIn("bsdtar", record);
  const std::string hostile[] = {"-d/../FILE_ID.DIZ", "-o=/../FILE_ID.DIZ", "/FILE_ID.DIZ",
                                 "--use-compress-program=sh/../FILE_ID.DIZ"};
  const struct {
    std::string archive;
    std::function<std::string(const std::vector<StoredMember>&)> build;
  } types[] = {{"UP.ZIP", ZipArchive}, {"UP.TAR", testing_support::TarOf}};
  for (const auto& type : types) {
    for (const std::string& name : hostile) {
      SCOPED_TRACE(type.archive + ": " + name);
      fs::remove(asked);
      WriteFile(work_ / type.archive, type.build({{name, kFirst}}));
      WriteFile(work_ / "DESC.TXT", kOldEntry);
      const auto run = Run({type.archive, "DESC.TXT", "/D"}, {.system_programs = false});
      EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
      ASSERT_GE(Tail(run).size(), 3u) << run.out;
      EXPECT_EQ(Tail(run).end()[-3], "Compression Error!");
      EXPECT_EQ(run.err, "updesc: FILE_ID.DIZ is stored as " + name +
                             ", a path no archiver is asked for: not extracted\n");
      EXPECT_FALSE(fs::exists(asked)) << ReadFile(asked);
      EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
    }
  }
}

// 7-Zip archives with such names, made by 7zz and renamed in place.
TEST_F(FoldedNamesTest, SevenZipMembersOfOneFileEndTheRun) {
  UPDESC_SKIP_WITHOUT("7zz");
  for (const std::string variant : {"FILE_ID.DIZ", "./FILE_ID.DIZ", "sub/../FILE_ID.DIZ"}) {
    SCOPED_TRACE(variant);
    fs::remove_all(work_.path());
    fs::create_directory(work_.path());
    WriteFile(work_ / "FILE_ID.DIZ", kFirst);
    WriteFile(work_ / "OTHER.TXT", kLast);
    const std::string seven_zip = testing_support::ProgramPath("7zz");
    ASSERT_EQ(RunIn(seven_zip, {"a", "-bso0", "-bsp0", "UP.7Z", "FILE_ID.DIZ", "OTHER.TXT"})
                  .exit_status,
              0);
    ASSERT_EQ(RunIn(seven_zip, {"rn", "-bso0", "UP.7Z", "OTHER.TXT", variant}).exit_status, 0);
    fs::remove(work_ / "FILE_ID.DIZ");
    fs::remove(work_ / "OTHER.TXT");
    WriteFile(work_ / "DESC.TXT", kOldEntry);
    const auto run = Run({"UP.7Z", "DESC.TXT"});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    ASSERT_GE(Tail(run).size(), 3u) << run.out;
    EXPECT_EQ(Tail(run).end()[-3], "Compression Error!");
    EXPECT_EQ(run.err, "updesc: 2 members are extracted to FILE_ID.DIZ and no CRC tells them "
                       "apart: not extracted\n");
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"), kOldEntry);
  }
}

// tar -C dir -cf a.tar . stores "./FILE_ID.DIZ": it is the description, asked for as stored.
TEST_F(FoldedNamesTest, ATarOfTheCurrentDirectoryHasItsDescription) {
  UPDESC_SKIP_WITHOUT("tar", "bsdtar");
  const fs::path made = tmp_ / "made";
  fs::create_directory(made);
  WriteFile(made / "FILE_ID.DIZ", "Made with tar -C\r\n");
  WriteFile(made / "README.TXT", "hello\n");
  const int made_status =
      RunIn(testing_support::ProgramPath("tar"), {"-C", made.string(), "-cf", "UP.TAR", "."})
          .exit_status;
  fs::remove_all(made);
  ASSERT_EQ(made_status, 0);
  const auto run = Run({"UP.TAR", "DESC.TXT"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
            testing_support::HeaderLineOf("UP.TAR", work_ / "UP.TAR", "Made with tar -C") + "\r\n");
}

}  // namespace
