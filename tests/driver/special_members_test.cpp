// A FILE_ID.DIZ that is no regular file (a symbolic or hard link, a FIFO, a device, a directory),
// in each type whose headers say so, under each of its archivers alone on PATH: never status 0
// with an empty or foreign description.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/byte_builder.h"
#include "testing/files.h"
#include "testing/library_images.h"
#include "testing/lzh_builder.h"
#include "testing/process.h"
#include "testing/rar_builder.h"
#include "testing/run_fixture.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ByteBuilder;
using testing_support::ImageMember;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::ZipMember;
using testing_support::ZipOf;
using SpecialMembersTest = testing_support::UpdescRunTest;

const std::string kReadme = "hello\n";
const std::string kSecret = "the board's own secret\n";
const std::string kGenuine = "A genuine description";

// What stands at FILE_ID.DIZ in the folder an archiver packs.
enum class Staged { kLinkToReadme, kLinkToSecret, kHardLink, kFifo, kDirectory };

// README.TXT and FILE_ID.DIZ as `staged` says, in `folder`; `secret` is the file a link leads out
// to.
void Stage(const fs::path& folder, Staged staged, const fs::path& secret) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  WriteFile(folder / "README.TXT", kReadme);
  const fs::path diz = folder / "FILE_ID.DIZ";
  switch (staged) {
    case Staged::kLinkToReadme:
      fs::create_symlink("README.TXT", diz);
      break;
    case Staged::kLinkToSecret:
      fs::create_symlink(secret, diz);
      break;
    case Staged::kHardLink:
      fs::create_hard_link(folder / "README.TXT", diz);
      break;
    case Staged::kFifo:
      ASSERT_EQ(mkfifo(diz.c_str(), 0644), 0);
      break;
    case Staged::kDirectory:
      fs::create_directory(diz);
      break;
  }
}

struct Case {
  std::string label;
  std::string archive;
  std::vector<std::string> extractors;
  // The survey sees from the headers that FILE_ID.DIZ is no regular file: "No FILE_ID.DIZ
  // found...", and no archiver runs. Otherwise the check of what the archiver left decides.
  bool seen;
  // The archive's bytes, from a builder; or, when empty, made by `tool` with `command` (sh, in a
  // folder staged as `staged`, ARCHIVE standing for its path).
  std::string bytes = {};
  std::string tool = {};
  std::string command = {};
  Staged staged = Staged::kLinkToReadme;
  // A regular FILE_ID.DIZ that an archiver may also extract, with this first line.
  bool genuine = false;
};

std::vector<ImageMember> TarWith(ImageMember diz) {
  return {{.name = "README.TXT", .data = kReadme}, std::move(diz)};
}

ImageMember TarSpecial(char type, std::string link = {}) {
  return {.name = "FILE_ID.DIZ", .special_type = type, .link_name = std::move(link)};
}

// FILE_ID.DIZ with a Unix mode in its central header, after README.TXT; written as into a pipe,
// so that the central directory is what the survey reads, or with its sizes in the local header.
std::string ZipWithMode(std::uint32_t mode, const std::string& data, bool streamed) {
  std::vector<ZipMember> members = {
      {.name = "README.TXT", .data = kReadme, .with_crc = true, .streamed = streamed},
      {.name = "FILE_ID.DIZ",
       .data = data,
       .unix_mode = mode,
       .with_crc = true,
       .streamed = streamed}};
  return ZipOf(members);
}

// A level-2 LZH of FILE_ID.DIZ whose 50h extended header holds `mode`, then README.TXT.
std::string LzhWithMode(unsigned mode, const std::string& data) {
  using testing_support::LzhLevel2Member;
  return LzhLevel2Member({{0x01, "FILE_ID.DIZ"}, {0x50, ByteBuilder().U16(mode).str()}}, data,
                         0x2F000000) +
         LzhLevel2Member({{0x01, "README.TXT"}, {0x50, ByteBuilder().U16(0100644).str()}}, kReadme,
                         0x2F000000) +
         std::string(1, '\0');
}

// RAR 1.5 to 4: README.TXT, then FILE_ID.DIZ made on Unix with `mode` and holding `data`.
std::string RarWithMode(std::uint32_t mode, const std::string& data) {
  using testing_support::kRarUnix;
  return testing_support::RarArchive(
      {{.name = "README.TXT", .data = kReadme},
       {.name = "FILE_ID.DIZ", .data = data, .host = kRarUnix, .attributes = mode}});
}

// RAR 5: README.TXT, then FILE_ID.DIZ as a link (a redirection record) to `target`.
std::string Rar5WithLink(const std::string& target) {
  using testing_support::Vint;
  const std::string link = testing_support::Rar5Record(
      testing_support::kRar5RedirectionRecord, Vint(1) + Vint(0) + Vint(target.size()) + target);
  return testing_support::Rar5Archive({{.name = "README.TXT", .data = kReadme},
                                       {.name = "FILE_ID.DIZ",
                                        .host = testing_support::kRar5Unix,
                                        .attributes = 0120777,
                                        .records = link}});
}

std::vector<Case> Cases(const fs::path& secret) {
  const std::vector<std::string> tar = {"bsdtar", "7zz", "unar"};
  const std::vector<std::string> seven = {"7zz", "bsdtar", "unar"};
  const std::vector<std::string> zip = {"unzip", "7zz", "bsdtar"};
  const std::vector<std::string> lzh = {"lhasa", "bsdtar", "7zz"};
  const std::vector<std::string> arj = {"arj", "7zz"};
  const std::vector<std::string> rar = {"unar", "bsdtar"};
  const std::string tar_command = "tar cf ARCHIVE README.TXT FILE_ID.DIZ";
  const std::string seven_command = "7zz a -snl -bso0 -bsp0 ARCHIVE README.TXT FILE_ID.DIZ";
  const std::string streamed_zip = "zip -q -y - README.TXT FILE_ID.DIZ | cat > ARCHIVE";
  const std::string arj_command = "arj a -a1 -y -i ARCHIVE README.TXT FILE_ID.DIZ";
  using testing_support::TarImage;
  std::vector<Case> cases = {
      {"TAR by tar, a symbolic link out", "LINK.TAR", tar, true, "", "tar", tar_command,
       Staged::kLinkToSecret},
      {"TAR by tar, a hard link", "HARD.TAR", tar, true, "", "tar", tar_command, Staged::kHardLink},
      {"TAR by tar, a FIFO", "FIFO.TAR", tar, true, "", "tar", tar_command, Staged::kFifo},
      {"TAR by tar, a directory", "DIR.TAR", tar, true, "", "tar", tar_command, Staged::kDirectory},
      {"TAR, a character device", "CHAR.TAR", tar, true, TarImage(TarWith(TarSpecial('3')))},
      {"TAR, a block device", "BLOCK.TAR", tar, true, TarImage(TarWith(TarSpecial('4')))},
      {"TAR, a link after a regular FILE_ID.DIZ", "BOTH.TAR", tar, false,
       TarImage(
           {{.name = "FILE_ID.DIZ", .data = kGenuine + "\r\n"}, TarSpecial('2', secret.string())}),
       "", "", Staged::kLinkToReadme, true},
      {"7Z by 7zz, a symbolic link out", "LINK.7Z", seven, true, "", "7zz", seven_command,
       Staged::kLinkToSecret},
      {"7Z by 7zz, a FIFO", "FIFO.7Z", seven, true, "", "7zz", seven_command, Staged::kFifo},
      {"ZIP by zip -y into a pipe, a symbolic link", "LINK.ZIP", zip, true, "", "zip",
       streamed_zip},
      {"ZIP central directory, a FIFO with data", "FIFO.ZIP", zip, true,
       ZipWithMode(0010644, kGenuine + "\r\n", true)},
      {"ZIP central directory, a character device", "CHAR.ZIP", zip, true,
       ZipWithMode(0020644, "", true)},
      // A local header keeps no file type: the link is caught as the archiver leaves it.
      {"ZIP local headers, a symbolic link out", "LOCAL.ZIP", zip, false,
       ZipWithMode(0120777, secret.string(), false)},
      {"LZH, a -lhd- directory", "DIR.LZH", lzh, true,
       testing_support::LzhDirectoryMember("FILE_ID.DIZ", testing_support::DosDate(1995, 7, 4)) +
           testing_support::LzhMember(0, "README.TXT", kReadme,
                                      testing_support::DosDate(1995, 7, 4)) +
           std::string(1, '\0')},
      {"LZH level 2, 50h a symbolic link", "LINK.LZH", lzh, true,
       LzhWithMode(0120777, secret.string())},
      {"LZH level 2, 50h a FIFO with data", "FIFO.LZH", lzh, true,
       LzhWithMode(0010644, kGenuine + "\r\n")},
      {"RAR 4, a symbolic link out", "LINK.RAR", rar, true, RarWithMode(0120777, secret.string())},
      {"RAR 4, a FIFO with data", "FIFO.RAR", rar, true, RarWithMode(0010644, kGenuine + "\r\n")},
      {"RAR 5, a link out", "LINK5.RAR", rar, true, Rar5WithLink(secret.string())},
      // ARJ for UNIX stores links and FIFOs as special files, which are no members.
      {"ARJ by arj -a1, a symbolic link out", "LINK.ARJ", arj, true, "", "arj", arj_command,
       Staged::kLinkToSecret},
      {"ARJ by arj -a1, a hard link", "HARD.ARJ", arj, true, "", "arj", arj_command,
       Staged::kHardLink},
      {"ARJ by arj -a1, a FIFO", "FIFO.ARJ", arj, true, "", "arj", arj_command, Staged::kFifo},
  };
  return cases;
}

// Makes the case's archive in `work`; false when the tool failed.
bool MakeArchive(const Case& c, const fs::path& work, const fs::path& staging,
                 const fs::path& secret) {
  const fs::path archive = work / c.archive;
  if (c.tool.empty()) {
    WriteFile(archive, c.bytes);
    return true;
  }
  Stage(staging, c.staged, secret);
  std::string command = c.command;
  command.replace(command.find("ARCHIVE"), 7, "'" + archive.string() + "'");
  testing_support::ProcessOptions options;
  options.directory = staging;
  const auto made = testing_support::RunProgram("/bin/sh", {"-c", command}, options);
  return made.exit_status == 0 && fs::exists(archive);
}

TEST_F(SpecialMembersTest, FileIdDizThatIsNoRegularFileIsNeverTheDescription) {
  const testing_support::TempDir outside;  // what a link leads out to, and the packed folders
  const fs::path secret = outside / "secret.txt";
  WriteFile(secret, kSecret);
  const std::vector<Case> cases = Cases(secret);
  std::size_t pairs = 0;
  for (const Case& c : cases) {
    for (const std::string& extractor : c.extractors) {
      ++pairs;
      SCOPED_TRACE(c.label + " with " + extractor);
      if (CaseLacks({c.tool, extractor})) continue;
      fs::remove_all(work_.path());
      fs::create_directory(work_.path());
      ASSERT_TRUE(MakeArchive(c, work_.path(), outside / "staging", secret));
      const fs::path ran = bin_ / "ran";
      OnlyOnPath(extractor, "echo ran > '" + ran.string() + "'\n");
      const auto run = Run({c.archive, "DESC.TXT"}, {.system_programs = false});
      const std::vector<std::string> tail = Tail(run);
      if (c.seen) {
        EXPECT_NE(std::find(tail.begin(), tail.end(), "No FILE_ID.DIZ found..."), tail.end())
            << run.out;
        EXPECT_FALSE(fs::exists(ran)) << "an archiver ran";
      }
      std::set<std::string> left = {c.archive};
      if (run.exit_status == 0) {
        ASSERT_TRUE(c.genuine) << run.out << run.err;
        const std::vector<std::string> description = Lines(ReadFile(work_ / "DESC.TXT"));
        ASSERT_FALSE(description.empty());
        EXPECT_EQ(description[0].substr(32), " " + kGenuine + "\r");
        left.insert("DESC.TXT");
      } else {
        EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
        EXPECT_EQ(LastLine(run), "Exit Code = 1");
      }
      EXPECT_EQ(ReadFile(secret), kSecret);
      EXPECT_EQ(WorkFiles(), left);
      EXPECT_TRUE(fs::is_empty(tmp_.path()));
    }
  }
  if (auto why = AllCasesLeftOut(pairs)) GTEST_SKIP() << *why;
}

}  // namespace
