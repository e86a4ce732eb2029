// Damaged uploads of each format, cut, zero-filled or random: archives without members, described
// as such whether a description file is there or not, or, without a header of their type at the
// start, refused; and left as they came.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/archive_images.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/run_fixture.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::DosDate;
using testing_support::kIndent;
using testing_support::kOldEntry;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::ZipOf;
using DamagedUploadsTest = testing_support::UpdescRunTest;

const std::string kNoMembersDateLine = "| 0 Files - New:/  Old:/";
const std::string kNoMembersSizeLine = "| Uncompressed Size: 0 bytes";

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

TEST_F(DamagedUploadsTest, DamagedUploadsAreArchivesWithoutMembersOrRefused) {
  std::mt19937 random(1994);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
  struct Source {
    std::string extension;
    std::string upload;
  } sources[] = {
      {".ZIP", ZipOf({{"README.TXT", kMemberText}})}, {".ARJ", ArjUpload()}, {".LZH", LzhUpload()}};
  const std::string whole_date_line = "| 1 File - New:03/15/94  Old:03/15/94";
  const std::string whole_size_line = "| Uncompressed Size: 20 bytes";
  for (const auto& source : sources) {
    const std::string& upload = source.upload;
    // Cut inside the first header, before the fields a member needs; the whole upload shows
    // that the cuts are of a sound archive.
    // Without the first bytes of a header of the type the file is no archive of it.
    struct Damage {
      std::string label;
      std::string bytes;
      bool refused = false;
      std::string date_line = kNoMembersDateLine;
      std::string size_line = kNoMembersSizeLine;
    } damages[] = {{"whole", upload, false, whole_date_line, whole_size_line},
                   {"empty", "", true},
                   {"cut after 1 byte", upload.substr(0, 1), true},
                   {"cut after 10 bytes", upload.substr(0, 10)},
                   {"cut after 20 bytes", upload.substr(0, 20)},
                   {"zero-filled", std::string(1000, '\0'), true},
                   {"random bytes", noise, true}};
    for (const auto& damage : damages) {
      SCOPED_TRACE(source.extension + ", " + damage.label);
      const std::string name = "UPLOAD" + source.extension;
      WriteFile(work_ / name, damage.bytes);
      for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "description file present" : "no description file");
        fs::remove(work_ / "DESC.TXT");
        if (listed) WriteFile(work_ / "DESC.TXT", kOldEntry);
        auto run = Run({name, "DESC.TXT", "/D", "/U"});
        std::vector<std::string> expected;
        if (damage.refused) {
          const std::string article = source.extension == ".ZIP" ? "a " : "an ";
          expected = {"Not " + article + source.extension.substr(1) + " archive!", "",
                      "Exit Code = 1"};
        } else {
          if (source.extension == ".ZIP") expected.push_back("");
          expected.insert(expected.end(),
                          {damage.date_line, damage.size_line, "", "No FILE_ID.DIZ found..."});
          if (listed) {
            expected.push_back("Exit Code = 0");
          } else {
            expected.insert(expected.end(), {"No Description Found...", "", "Exit Code = 1"});
          }
        }
        EXPECT_EQ(run.exit_status, listed && !damage.refused ? 0 : 1) << run.out << run.err;
        EXPECT_EQ(Tail(run), expected);
        if (listed) {
          EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
                    damage.refused ? kOldEntry
                                   : kOldEntry + Crlf({kIndent + damage.date_line,
                                                       kIndent + damage.size_line}));
        } else {
          EXPECT_FALSE(fs::exists(work_ / "DESC.TXT"));
        }
        EXPECT_EQ(ReadFile(work_ / name), damage.bytes);
      }
    }
  }
}

}  // namespace
