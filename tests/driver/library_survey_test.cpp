// The survey of a type that libarchive reads: which FILE_ID.DIZ member is the description and
// the size recorded for it, on TAR archives built here header by header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/survey.h"
#include "testing/checked_archives.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace driver {
namespace {

using testing_support::Tar;
using testing_support::TarMember;
using testing_support::WriteFile;

// Checks which member of a TAR archive SurveyStep takes for the description, and the counts, sizes
// and dates it notes on the way. Each case writes its archive to the same UP.TAR, runs the step on
// a fresh RunState and compares the fields it filled. A top-level member wins over one in a
// folder, upper case over lower, and the last of one spelling over earlier ones. TZ is set to UTC
// first because the expected date line holds local dates.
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
    int at_name;  // the members extracted to the description's file
  } cases[] = {
      {"the upper-case spelling wins",
       Tar({TarMember("file_id.diz", "lower"), TarMember("FILE_ID.DIZ", "upper!!"),
            TarMember("file_id.diz", "lower again")}),
       true, "FILE_ID.DIZ", 7, 3, 23, 1},
      {"of one spelling the last, which extraction leaves",
       Tar({TarMember("FILE_ID.DIZ", "old"), TarMember("FILE_ID.DIZ", "the newer")}), true,
       "FILE_ID.DIZ", 9, 2, 12, 2},
      {"the same for a lower-case spelling",
       Tar({TarMember("file_id.diz", "old"), TarMember("file_id.diz", "newer")}), true,
       "file_id.diz", 5, 2, 8, 2},
      {"a lower-case one at the top, not one in a folder",
       Tar({TarMember("sub/FILE_ID.DIZ", "in sub"), TarMember("file_id.diz", "top")}), true,
       "file_id.diz", 3, 2, 9, 1},
      {"a folder of that name is none", Tar({TarMember("FILE_ID.DIZ", "", '5')}), false, "", 0, 1,
       0, 0},
      {"one that starts with ./, as tar -C dir -cf a.tar . writes it",
       Tar({TarMember("./", "", '5'), TarMember("./FILE_ID.DIZ", "dot")}), true, "./FILE_ID.DIZ",
       3, 2, 3, 1},
      {"and one that a folder and .. bring to the top, counted but never asked for",
       Tar({TarMember("FILE_ID.DIZ", "top"), TarMember("sub/../FILE_ID.DIZ", "in sub")}), true,
       "FILE_ID.DIZ", 3, 2, 9, 2},
      {"not one in a folder that .. leaves", Tar({TarMember("sub/x/../FILE_ID.DIZ", "in sub")}),
       false, "", 0, 1, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir / "UP.TAR", c.tar);
    // A new state for each case keeps one survey's counts and names out of the next; the path and
    // the extension are the only input set here.
    RunState state;
    state.ArchivePath = (dir / "UP.TAR").string();
    state.ExtensionText = ".TAR";

    ASSERT_TRUE(SurveyStep(state));

    EXPECT_EQ(state.DizFound, c.found);
    EXPECT_EQ(state.DizMemberName, c.name);
    EXPECT_EQ(state.DizMemberSize, c.size);
    // TAR stores no checksum of a member's content, so there are no CRC bits to note.
    EXPECT_EQ(state.DizMemberCrcBits, 0);
    // This can exceed one: FILE_ID.DIZ and sub/../FILE_ID.DIZ both land on the same file, giving
    // 2, though only the first is named as the description.
    EXPECT_EQ(state.DizMembersAtName, c.at_name);
    EXPECT_EQ(state.MemberCount, c.members);
    EXPECT_EQ(state.UnpackedTotal, c.total);
    EXPECT_NE(state.DateLine.find("New:03/15/94  Old:03/15/94"), std::string::npos)
        << state.DateLine;
  }
}

}  // namespace
}  // namespace driver
