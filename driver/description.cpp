// FILE_ID.DIZ extracted by the archiver and read, and the description file written from it.
#include "driver/description.h"

#include <algorithm>

#include "driver/archive_types.h"
#include "support/file_utils.h"
#include "support/os.h"
#include "support/text.h"

namespace driver {

namespace {

constexpr int kIndent = 31;
constexpr int kHeaderNameWidth = 14;
constexpr int kSizeEndColumn = 21;

// The last component of the name, control characters shown as "_": a CR LF in an uploaded
// name would end the header line and start a forged one.
std::string ArchiveFileName(const std::string& archive_name) {
  std::size_t cut = archive_name.find_last_of("\\/");
  std::string name = cut == std::string::npos ? archive_name : archive_name.substr(cut + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return name;
}

// The name and the size in the columns of a DIR listing: the size ends in column 21. A size too
// wide for its 7 columns (FileSizeText marks it with "%", which no reader may see) takes the
// name's blanks but one, and only past that moves the rest of the line right.
std::string NameAndSize(const std::string& name, std::string_view size_text) {
  if (!size_text.starts_with('%')) {
    return support::PadRight(name, kHeaderNameWidth) + std::string(size_text);
  }
  const std::string shown = support::LeftPart(name, kHeaderNameWidth);
  const std::string_view digits = size_text.substr(1);
  const int blanks = kSizeEndColumn - static_cast<int>(shown.size() + digits.size());
  return shown + support::Blanks(std::max(blanks, 1)) + std::string(digits);
}

std::string ShortDate(const std::string& today) {
  return support::LeftPart(today, 6) + support::RightPart(today, 2);
}

}  // namespace

bool ExtractDescription(RunState& state, WorkDirectory& work) {
  const std::string archive = ArchiveArgument(state.ArchivePath, work);
  const auto candidates = ExtractionCandidates(state.ExtensionText, archive, state.DizMemberName);
  if (candidates.empty()) return false;
  RunFirstAvailable(candidates, "", work);
  // The name as stored, or the spelling the archiver gave it; an uploaded link would publish
  // whatever it points at, so only a regular file is read.
  const std::string extracted = work.Path() + "/" + state.DizMemberName;
  if (support::KindOf(extracted) != support::EntryKind::kRegular) return false;
  ReadDescriptionLines(extracted, state);
  return true;
}

void ReadDescriptionLines(std::string_view name, RunState& state) {
  const support::OpenedFile diz(support::FreeFileNumber(), name, support::FileMode::kInput,
                                support::Links::kNoLinks);
  while (state.LineCount < kMaxDescriptionLines && !support::AtEnd(diz.number())) {
    // Descriptions made on Unix end their lines with LF alone; kept, an LF would start a line
    // of the listing that no "| " indents.
    std::string line = support::ReadLine(diz.number(), support::LineEnds::kCrOrLf);
    if (line.empty()) continue;
    state.DescriptionLines[state.LineCount++] = support::Join("| ", line);
  }
}

std::string HeaderLine(const RunState& state, std::string_view size_text,
                       std::string_view today_text) {
  std::string line = NameAndSize(ArchiveFileName(state.ArchiveName), size_text);
  line += "  ";
  line += ShortDate(std::string(today_text));
  line += " ";
  return support::Join(line, support::MidPart(state.DescriptionLines[0], 2));
}

namespace {

std::vector<std::string> EntryLines(const RunState& state, std::string_view date_text) {
  const std::string indent = support::Blanks(kIndent);
  std::vector<std::string> lines = {
      HeaderLine(state, support::FileSizeText(state.ArchivePath), date_text)};
  for (int i = 1; i < state.LineCount; ++i) {
    lines.push_back(support::Join(indent, state.DescriptionLines[i]));
  }
  return lines;
}

std::vector<std::string> OptionalLines(const RunState& state) {
  const std::string indent = support::Blanks(kIndent);
  std::vector<std::string> lines;
  if (state.WantAvLine) lines.push_back(support::Join(indent, state.AvLine));
  if (state.WantDateLine) lines.push_back(support::Join(indent, state.DateLine));
  if (state.WantSizeLine) lines.push_back(support::Join(indent, state.SizeLine));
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
                         support::Replacement::kAppend);
    return;
  }
  support::ReplaceFile(state.DescFilePath, EntryText(state, support::TodayText()),
                       support::Replacement::kWhole);
}

}  // namespace driver
