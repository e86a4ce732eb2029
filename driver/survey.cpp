#include "driver/survey.h"

#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "support/text.h"

namespace driver {

namespace {

// Closes the walk's archive on every way out.
class OpenArchive {
 public:
  OpenArchive(const std::string& name, std::int16_t& status) {
    archive::ArchiveOpen(session_, name, "*.*", status);
  }
  ~OpenArchive() { archive::ArchiveClose(session_); }
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  archive::ArchiveSession& session() { return session_; }

 private:
  archive::ArchiveSession session_;
};

// MM-DD-YYYY becomes YYYYMM-DD, which sorts by date.
std::string DateKey(const std::string& stamp) {
  return support::RightPart(stamp, 4) + support::LeftPart(stamp, 5);
}

void CountMember(const archive::ArchiveSession& session, RunState& state) {
  ++state.MemberCount;
  if (archive::EntryName(session) == "FILE_ID.DIZ") state.DizFound = true;
  std::int32_t original = 0;
  std::int32_t compressed = 0;
  archive::EntrySizes(session, original, compressed);
  state.UnpackedTotal += original;
  std::string key = DateKey(archive::FormatStampDate(session));
  if (state.OldestDate.empty()) state.OldestDate = key;
  if (support::CompareText(key, state.OldestDate) < 0) state.OldestDate = key;
  if (support::CompareText(key, state.NewestDate) > 0) state.NewestDate = key;
}

void BuildLines(RunState& state) {
  state.DateLine = "|" + support::NumberText(state.MemberCount) +
                   (state.MemberCount == 1 ? " File" : " Files") + " - New:" + state.NewestDate +
                   "  Old:" + state.OldestDate;
  state.SizeLine = "| Uncompressed Size: " +
                   support::TrimLeft(support::FormatMasked("##,###,###", state.UnpackedTotal)) +
                   " bytes";
  if (state.DizFound) state.DateLine += " \xFE DIZ";
}

}  // namespace

std::string DisplayDate(const std::string& key) {
  std::string shown = support::RightPart(key, 5) + "/" + support::MidPart(key, 3, 2);
  support::Overwrite(shown, 3, 1, "/");
  return shown;
}

void SurveyPass(RunState& state) {
  std::int16_t status = archive::kOnMember;
  {
    OpenArchive walk(state.ArchivePath, status);
    while (status == archive::kOnMember) {
      CountMember(walk.session(), state);
      archive::ArchiveNext(walk.session(), status);
    }
  }
  state.NewestDate = DisplayDate(state.NewestDate);
  state.OldestDate = DisplayDate(state.OldestDate);
  BuildLines(state);
}

}  // namespace driver
