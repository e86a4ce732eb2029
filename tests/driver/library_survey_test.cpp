// The survey of a type that libarchive reads: which FILE_ID.DIZ member is the description and
// the size recorded for it, on TAR archives built here header by header.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/survey.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace driver {
namespace {

using testing_support::WriteFile;

constexpr long kNoon19940315 = 763732800;

// One ustar header and its data, padded to 512-byte blocks; `type` '0' is a file, '5' a folder.
std::string TarMember(const std::string& name, const std::string& data, char type = '0') {
  std::string header(512, '\0');
  auto field = [&](std::size_t at, std::size_t width, long value) {
    std::snprintf(&header[at], width, "%0*lo", static_cast<int>(width - 1), value);
  };
  name.copy(header.data(), name.size());
  field(100, 8, 0644);
  field(108, 8, 0);
  field(116, 8, 0);
  field(124, 12, static_cast<long>(data.size()));
  field(136, 12, kNoon19940315);
  header[156] = type;
  header.replace(257, 8,
                 std::string("ustar\0"
                             "00",
                             8));
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(&header[148], 8, "%06o", sum);
  std::string padded = data;
  padded.resize((data.size() + 511) / 512 * 512, '\0');
  return header + padded;
}

std::string Tar(const std::vector<std::string>& members) {
  std::string tar;
  for (const std::string& member : members) tar += member;
  return tar + std::string(1024, '\0');
}

TEST(LibrarySurvey, TheDescriptionIsTheTopLevelMemberTheArchiversLeave) {
  const testing_support::ScopedEnvironmentVariable utc("TZ", "UTC");
  const testing_support::TempDir dir;
  const struct {
    std::string label, tar;
    bool found;
    std::string name;
    std::uint64_t size;
    std::int64_t members;
    std::uint64_t total;
  } cases[] = {
      {"the upper-case spelling wins",
       Tar({TarMember("file_id.diz", "lower"), TarMember("FILE_ID.DIZ", "upper!!"),
            TarMember("file_id.diz", "lower again")}),
       true, "FILE_ID.DIZ", 7, 3, 23},
      {"of one spelling the last, which extraction leaves",
       Tar({TarMember("FILE_ID.DIZ", "old"), TarMember("FILE_ID.DIZ", "the newer")}), true,
       "FILE_ID.DIZ", 9, 2, 12},
      {"the same for a lower-case spelling",
       Tar({TarMember("file_id.diz", "old"), TarMember("file_id.diz", "newer")}), true,
       "file_id.diz", 5, 2, 8},
      {"a lower-case one at the top, not one in a folder",
       Tar({TarMember("sub/FILE_ID.DIZ", "in sub"), TarMember("file_id.diz", "top")}), true,
       "file_id.diz", 3, 2, 9},
      {"a folder of that name is none", Tar({TarMember("FILE_ID.DIZ", "", '5')}), false, "", 0, 1,
       0},
      {"nor a name that starts with ./", Tar({TarMember("./FILE_ID.DIZ", "dot")}), false, "", 0, 1,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir / "UP.TAR", c.tar);
    RunState state;
    state.ArchivePath = (dir / "UP.TAR").string();
    state.ExtensionText = ".TAR";

    ASSERT_TRUE(SurveyStep(state));

    EXPECT_EQ(state.DizFound, c.found);
    EXPECT_EQ(state.DizMemberName, c.name);
    EXPECT_EQ(state.DizMemberSize, c.size);
    EXPECT_EQ(state.DizMemberCrcBits, 0);
    EXPECT_EQ(state.MemberCount, c.members);
    EXPECT_EQ(state.UnpackedTotal, c.total);
    EXPECT_NE(state.DateLine.find("New:03/15/94  Old:03/15/94"), std::string::npos)
        << state.DateLine;
  }
}

}  // namespace
}  // namespace driver
