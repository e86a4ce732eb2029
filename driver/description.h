// FILE_ID.DIZ out of the archive, and the description file the board lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/child_programs.h"
#include "driver/run_state.h"
#include "support/text.h"

namespace driver {

// The longest FILE_ID.DIZ line: behind its "| " it is a text. The description file's lines are
// written in parts (31 blanks, or the header's fields, and that text), so no longer limit
// applies there.
inline constexpr std::size_t kMaxDescriptionLineLength = support::kMaxTextLength - 2;

// Has the archiver extract the member into `work`, from the archive `work` holds, and reads it
// into DescriptionLines. False when that archive is not handed over (ArchiveArgument), when no
// regular file FILE_ID.DIZ, in any spelling, stands there afterwards, or when it is not what the
// member's header states (then also when the member is too large to extract).
bool ExtractDescription(RunState& state, WorkDirectory& work);

// False, saying why on standard error, when the chosen member is not to be extracted: its header
// marks it encrypted, or states an unpacked size larger than an archiver may write (the
// children's file limit), or other members are extracted to its file and no CRC can tell
// which one the archiver left there.
bool WorthExtracting(const RunState& state);

// Whether the file at `extracted` is the chosen member's unpacked data: the size its header
// states and, where it states one, the CRC. False, saying how they differ on standard error,
// when it is not.
bool ExtractedIsTheMember(std::string_view extracted, const RunState& state);

// The /A: line: 31 blanks, "| " and the text, taken from UTF-8 and shown as FILE_ID.DIZ's
// lines are (support::InCodePage437 of the text alone, support::ShownDescriptionLine).
std::string AddTextLine(std::string_view text);

// Reads the first 30 non-empty lines of `name` behind "| " into DescriptionLines, as one text
// taken from UTF-8 (support::InCodePage437), each shown by support::ShownDescriptionLine; raises
// 15 for a line longer than kMaxDescriptionLineLength, as read or as shown.
void ReadDescriptionLines(std::string_view name, RunState& state);

// The archive's file name as the header line shows it: ArchiveFileName, shown by
// support::ShownName.
std::string ShownArchiveName(const RunState& state);

// The header line: HeaderLineText of ShownArchiveName, `size`, `today_text` (MM-DD-YYYY) and
// the first description line.
std::string HeaderLine(const RunState& state, std::optional<std::int64_t> size,
                       std::string_view today_text);

// The entry a run writes into an absent description file: the header line dated `date_text`
// (MM-DD-YYYY), the FILE_ID.DIZ lines read and the optional lines. Without a FILE_ID.DIZ read
// it is the header line without text and the optional lines.
std::string EntryText(const RunState& state, std::string_view date_text);

// Replaces the description file: with the entry and the optional lines when FILE_ID.DIZ was
// read, else with its own content and the optional lines appended.
void WriteDescriptionFile(RunState& state);

}  // namespace driver
