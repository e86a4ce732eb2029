// FILE_ID.DIZ extracted by the archiver and read, and the description file written from it.
#include "driver/description.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/archive_types.h"
#include "driver/child_programs.h"
#include "driver/command_line.h"
#include "driver/listing.h"
#include "support/checksum.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/names.h"
#include "support/replace.h"
#include "support/terminal_text.h"
#include "support/text.h"

namespace driver {

namespace {

// Whether `program` left a regular file at `extracted`; else says on standard error what it
// left. An uploaded link would publish whatever it points at, so nothing else is read.
bool LeftAsAFile(const std::string& extracted, const RunState& state, std::string_view program) {
  const support::EntryKind kind = support::KindOf(extracted);
  if (kind == support::EntryKind::kRegular) return true;
  const std::string& name = state.DizMemberName;
  if (kind == support::EntryKind::kMissing) {
    support::WarningLine("updesc: " + std::string(program) + " did not extract " + name);
    return false;
  }
  const char* left = kind == support::EntryKind::kSymbolicLink ? "a symbolic link"
                     : kind == support::EntryKind::kDirectory  ? "a directory"
                                                               : "no regular file";
  support::WarningLine("updesc: " + name + " as extracted by " + std::string(program) + " is " +
                       left + ": not read");
  return false;
}

// The error of a FILE_ID.DIZ line past the longest a description file takes, naming the upload
// (the extracted file's own path is the private directory's, which tells the sysop nothing).
support::RunTimeError LineTooLong(const RunState& state) {
  return support::RunTimeError(support::kTextTooLong, support::Place::kReadLine,
                               "a line of FILE_ID.DIZ in " + state.ArchivePath + " is longer than " +
                                   std::to_string(kMaxDescriptionLineLength) + " bytes");
}

std::string DescriptionLine(int number, const RunState& state) {
  try {
    return support::ReadLine(number, support::LineEnds::kCrOrLf, kMaxDescriptionLineLength);
  } catch (const support::RunTimeError& error) {
    if (error.number() == support::kTextTooLong) throw LineTooLong(state);
    throw;
  }
}

}  // namespace

bool ExtractDescription(RunState& state, WorkDirectory& work) {
  if (!WorthExtracting(state)) return false;
  const std::optional<std::string> archive =
      ArchiveArgument(state.ArchivePath, state.SurveyedFile, work);
  if (!archive) return false;
  const auto candidates = ExtractionCandidates(state.ExtensionText, state.ArchiveGeneration,
                                               *archive, state.DizMemberName);
  if (candidates.empty()) return false;
  const std::optional<std::size_t> used = RunFirstAvailable(candidates, "", work);
  if (!used) return false;
  state.DizExtractor = candidates[*used].program;
  // Where the archivers write the member, or the spelling the archiver gave it.
  const std::string extracted = work.Path() + "/" + state.DizFileName;
  if (!LeftAsAFile(extracted, state, candidates[*used].program)) return false;
  if (!ExtractedIsTheMember(extracted, state)) return false;
  ReadDescriptionLines(extracted, state);
  return true;
}

void ReadDescriptionLines(std::string_view name, RunState& state) {
  const support::OpenedFile diz(support::FreeFileNumber(), name, support::FileMode::kInput,
                                support::Links::kNoLinks);
  std::vector<std::string> lines;
  std::size_t wanted = kMaxDescriptionLines;
  while (lines.size() < wanted && !support::AtEnd(diz.number())) {
    // Descriptions made on Unix end their lines with LF alone; kept, an LF would start a line
    // of the listing that no "| " indents.
    std::string line = DescriptionLine(diz.number(), state);
    if (line.empty()) continue;
    // A byte-order mark alone in its line leaves it empty once the text is taken from UTF-8.
    if (lines.empty() && line == support::kByteOrderMark) ++wanted;
    lines.push_back(std::move(line));
  }
  lines = support::InCodePage437(std::move(lines));
  lines.resize(std::min<std::size_t>(lines.size(), kMaxDescriptionLines));
  for (const std::string& line : lines) {
    std::string shown = support::ShownDescriptionLine(line);
    // Cursor moves written as blanks can make a line longer than it was read.
    if (shown.size() > kMaxDescriptionLineLength) throw LineTooLong(state);
    state.DescriptionLines[state.LineCount++] = DescriptionText(shown);
  }
}

std::string ShownArchiveName(const RunState& state) {
  return support::ShownName(ArchiveFileName(state.ArchivePath));
}

std::string HeaderLine(const RunState& state, std::optional<std::int64_t> size,
                       std::string_view today_text) {
  return HeaderLineText(ShownArchiveName(state), size, today_text, state.DescriptionLines[0]);
}

namespace {

std::vector<std::string> EntryLines(const RunState& state, std::string_view date_text) {
  std::vector<std::string> lines = {
      HeaderLine(state, support::FileSize(state.ArchivePath), date_text)};
  for (int i = 1; i < state.LineCount; ++i) {
    lines.push_back(IndentedLine(state.DescriptionLines[i]));
  }
  return lines;
}

std::vector<std::string> OptionalLines(const RunState& state) {
  std::vector<std::string> lines;
  if (state.WantAddText) lines.push_back(AddTextLine(state.AddText));
  if (state.WantAvLine) lines.push_back(IndentedLine(state.AvLine));
  if (state.WantDateLine) lines.push_back(IndentedLine(state.DateLine));
  if (state.WantSizeLine) lines.push_back(IndentedLine(state.SizeLine));
  return lines;
}

std::string CrlfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

// The new entry is followed by the optional lines as an append would place them.
std::string EntryText(const RunState& state, std::string_view date_text) {
  std::string content = CrlfText(EntryLines(state, date_text));
  const std::string optional = CrlfText(OptionalLines(state));
  if (!optional.empty()) {
    content.resize(support::AppendStart(content));
    content += optional;
  }
  return content;
}

// Every line is made before the file is touched: a line too long for a text must not leave
// the sysop's description file emptied.
void WriteDescriptionFile(RunState& state) {
  if (!state.DizFound) {
    support::ReplaceFile(state.DescFilePath, CrlfText(OptionalLines(state)),
                         support::Replacement::kAppend, DescriptionLockWait());
    return;
  }
  support::ReplaceFile(state.DescFilePath, EntryText(state, support::TodayText()),
                       support::Replacement::kWhole, DescriptionLockWait());
}

namespace {

constexpr int kCheckChunk = 64 * 1024;

std::string HexText(std::uint32_t value, int bits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", bits / 4, static_cast<unsigned>(value));
  return text;
}

// The CRC of `bits` (16 or 32) over the open binary file from its first byte.
std::uint32_t CrcOfFile(int number, int bits) {
  std::uint32_t crc = 0;
  std::string chunk;
  do {
    support::ReadBytesInto(number, kCheckChunk, chunk);
    crc = bits == 16 ? support::Crc16(static_cast<std::uint16_t>(crc), chunk)
                     : support::Crc32(crc, chunk);
  } while (chunk.size() == std::size_t{kCheckChunk});
  return crc;
}

}  // namespace

bool WorthExtracting(const RunState& state) {
  if (state.DizMemberName.empty()) {
    support::WarningLine("updesc: FILE_ID.DIZ is stored as " + state.DizUnhandedName +
                         ", a path no archiver is asked for: not extracted");
    return false;
  }
  if (state.DizMemberEncrypted) {
    support::WarningLine("updesc: " + state.DizMemberName + " is encrypted: not extracted");
    return false;
  }
  if (state.DizMembersAtName > 1 && state.DizMemberCrcBits == 0) {
    support::WarningLine("updesc: " + std::to_string(state.DizMembersAtName) +
                         " members are extracted to " + state.DizFileName +
                         " and no CRC tells them apart: not extracted");
    return false;
  }
  const auto limit = static_cast<std::uint64_t>(kArchiverFileLimit);
  if (state.DizMemberSize <= limit) return true;
  support::WarningLine("updesc: " + state.DizMemberName + " unpacks to " +
                       std::to_string(state.DizMemberSize) + " bytes, more than an archiver may " +
                       "write (" + std::to_string(limit) + "): not extracted");
  return false;
}

bool ExtractedIsTheMember(std::string_view extracted, const RunState& state) {
  const support::OpenedFile file(support::FreeFileNumber(), extracted, support::FileMode::kBinary,
                                 support::Links::kNoLinks);
  const auto length = static_cast<std::uint64_t>(support::FileLength(file.number()));
  const std::string what = "updesc: " + state.DizMemberName + " as extracted ";
  if (length != state.DizMemberSize) {
    support::WarningLine(what + "holds " + std::to_string(length) + " bytes, its header states " +
                         std::to_string(state.DizMemberSize) + ": not the member's text");
    return false;
  }
  if (state.DizMemberCrcBits == 0) return true;
  const std::uint32_t crc = CrcOfFile(file.number(), state.DizMemberCrcBits);
  if (crc == state.DizMemberCrc) return true;
  const std::string kind = "CRC-" + std::to_string(state.DizMemberCrcBits) + " ";
  support::WarningLine(
      what + "has " + kind + HexText(crc, state.DizMemberCrcBits) + "h, its header states " +
      HexText(state.DizMemberCrc, state.DizMemberCrcBits) + "h: not the member's text");
  return false;
}

std::string AddTextLine(std::string_view text) {
  const std::vector<std::string> lines = support::InCodePage437({std::string(text)});
  // Empty when the text was a byte-order mark alone.
  const std::string_view line = lines.empty() ? std::string_view() : lines.front();
  return IndentedLine(DescriptionText(support::ShownDescriptionLine(line)));
}

}  // namespace driver
