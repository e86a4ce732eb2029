// One walk over the archive's members for the date line and the size line.
#include "driver/survey.h"

#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "archive/type_table.h"
#include "archive/walk.h"
#include "driver/child_programs.h"
#include "driver/library_survey.h"
#include "driver/listing.h"
#include "driver/member_tally.h"
#include "support/console.h"
#include "support/files.h"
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

// What the member's header states of its data. Some ZIP writers leave a local header's CRC zero
// for a record after the data: such a CRC is no check. (A member whose local header leaves its
// sizes to that record is read from the central directory.)
DescriptionCandidate CandidateOf(const archive::Member& member) {
  const archive::ArchiveSession& session = member.session;
  DescriptionCandidate candidate{.name = member.name,
                                 .backslash_separates = member.BackslashSeparates(),
                                 .unpacked_size = member.original_size,
                                 .encrypted = member.Encrypted()};
  member.Crc(candidate.crc, candidate.crc_bits);
  const bool zip_local_header =
      session.ArchiveType == archive::kZipType && !session.FromCentralDirectory;
  if (zip_local_header && candidate.crc == 0) candidate.crc_bits = 0;
  return candidate;
}

// A description in a directory of the upload is not the upload's, and the archiver would not
// find it under the name alone; a name the end of the file cuts may be FILE_ID.DIZ.EXE; a
// directory, a link, a FIFO or a device of the name holds no description, whatever an archiver
// makes of it. (The member's view is made again from the session here, on the rare way in, so
// that the loop keeps nothing of it for this call.)
[[gnu::noinline]] void NoteDescriptionMember(const archive::ArchiveSession& session,
                                             MemberTally& tally) {
  std::uint64_t original = 0, compressed = 0;
  archive::EntrySizes(session, original, compressed);
  const archive::Member member{session, archive::EntryNameView(session), original,
                               archive::EntryDateKey(session)};
  if (member.InDirectory() || member.NameCut() || member.NotRegular()) return;
  tally.NoteDescription(CandidateOf(member));
}

// The walk's visitor: it holds the tally itself, so that the loop reaches the counts directly.
struct WalkedMembers {
  MemberTally tally;

  void operator()(const archive::Member& member) {
    tally.Count(member.original_size);
    if (MemberTally::MayNameDescription(member.name)) [[unlikely]] {
      NoteDescriptionMember(member.session, tally);
    }
    if (tally.NewDate(member.date_key)) tally.TakeDate(member.Date());
  }
};

// The standard-error line for an archive of its type whose members the reader does not read.
std::string RefusalLine(const RunState& state, archive::Refusal refusal) {
  const std::string& name = state.ArchivePath;
  if (refusal == archive::Refusal::kEncryptedList) {
    return "updesc: " + name + ": its list of members is encrypted and needs a password";
  }
  return "updesc: " + name + " is " + ArchiveOfItsType(state) +
         " of version 1.4 or older, whose headers are not read";
}

// Counts from the member the session stands on.
void CountWalk(archive::ArchiveSession& session, RunState& state, std::int16_t& status) {
  WalkedMembers counter{MemberTally(state)};
  archive::ForEachMember(session, status, counter);
}

}  // namespace

bool SurveyStep(RunState& state) {
  std::int16_t status = archive::kOnMember;
  if (const auto reading = archive::LibraryReadingOf(state.ExtensionText)) {
    if (!SurveyThroughLibrary(state, *reading, ArchiverTimeLimit())) return false;
  } else {
    OpenArchive walk(state.ArchivePath, status);
    archive::ArchiveSession& session = walk.session();
    if (session.ArchiveFile != 0 && session.Refused != archive::Refusal::kNone) {
      support::WarningLine(RefusalLine(state, session.Refused));
      return false;
    }
    if (session.ArchiveFile != 0 && !session.SignatureFound) {
      support::WarningLine(NotOfItsTypeLine(state, ""));
      return false;
    }
    state.ArchiveGeneration = session.Generation;
    state.SurveyedFile = support::FileIdentityOf(session.ArchiveFile);
    CountWalk(session, state, status);
  }
  state.DateLine =
      DateLineText(state.MemberCount, state.NewestDate, state.OldestDate, state.DizFound);
  state.SizeLine = SizeLineText(state.UnpackedTotal);
  return true;
}

}  // namespace driver
