// Everything one run knows, passed from step to step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_identity.h"
#include "support/text.h"

namespace driver {

inline constexpr int kMaxDescriptionLines = 30;
// The member that holds an archive's description, and its name once extracted.
inline constexpr std::string_view kDizName = "FILE_ID.DIZ";

struct RunState {
  // From the command line, upper-cased: every text of the run uses these.
  std::string ArchiveName;
  std::string DescFileName;
  // The same names as the caller spelled them, for the file system.
  std::string ArchivePath;
  std::string DescFilePath;
  std::string ExtensionText;
  std::string AddText;
  bool WantAddText = false;
  bool WantAvLine = false;
  bool WantDateLine = false;
  bool WantSizeLine = false;

  // The file the survey read, told while it was open; none when it read none. The archivers are
  // handed nothing else.
  std::optional<support::FileIdentity> SurveyedFile;
  // Survey of the archive. Wide enough for any archive: these never wrap.
  std::int64_t MemberCount = 0;
  // A member FILE_ID.DIZ in any case of its letters, at the top level as the archivers write
  // its name (./FILE_ID.DIZ, sub/../FILE_ID.DIZ), and its name as stored: of the upper-case
  // spelling when there are several, else of the first; of several with that spelling, the last
  // whose stored name may be handed to an archiver (FILE_ID.DIZ itself, or behind "./"). Empty
  // when every such member is stored under another path, which an archiver could read as an
  // option or a place to write to; DizUnhandedName is then the last of those.
  bool DizFound = false;
  std::string DizMemberName;
  std::string DizUnhandedName;
  // The file the archivers write it to, with its spelling, and how many members they write
  // there: more than one can be told apart only by a CRC.
  std::string DizFileName;
  int DizMembersAtName = 0;
  // The chosen FILE_ID.DIZ member's unpacked size and stored CRC as its header states them;
  // DizMemberCrcBits 0: no CRC to check.
  std::uint64_t DizMemberSize = 0;
  std::uint32_t DizMemberCrc = 0;
  int DizMemberCrcBits = 0;
  // The chosen member's data is encrypted: no archiver extracts it without a password, and one
  // that tries may leave bytes of the right length that are not its text.
  bool DizMemberEncrypted = false;
  // The walked archive's format generation, as its marker says (5: RAR 5; else 0): it picks
  // the archivers.
  std::uint8_t ArchiveGeneration = 0;
  // Stops at the largest value rather than wrap.
  std::uint64_t UnpackedTotal = 0;
  // The newest and oldest member dates; none without a member.
  std::optional<support::CalendarDate> NewestDate;
  std::optional<support::CalendarDate> OldestDate;
  std::string DateLine;
  std::string SizeLine;

  // Authenticity mark of a ZIP.
  bool AvMarked = false;
  std::string AvSerial;
  std::string AvLine;

  // The archiver started to extract FILE_ID.DIZ; empty when none was.
  std::string DizExtractor;
  // FILE_ID.DIZ, each non-empty line behind "| ".
  std::array<std::string, kMaxDescriptionLines> DescriptionLines;
  int LineCount = 0;
  bool DescFileExisted = false;
};

}  // namespace driver
