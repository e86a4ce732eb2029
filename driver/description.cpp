// FILE_ID.DIZ extracted by the archiver and read, and the description file written from it.
#include "driver/description.h"

#include <algorithm>

#include "support/file_utils.h"
#include "support/os.h"
#include "support/text.h"

namespace driver {

namespace {

constexpr int kDescFile = 1;
constexpr int kIndent = 31;
constexpr int kHeaderNameWidth = 14;
constexpr int kSizeEndColumn = 21;

// Every other spelling of the name is removed too, so none is taken for the archive's.
void RemoveOlderFile(std::string_view name) {
  for (int tries = 0; tries < 64; ++tries) {
    support::EntryKind kind = support::KindOf(name);
    if (kind == support::EntryKind::kMissing || kind == support::EntryKind::kDirectory) return;
    support::RemoveEntry(name);
  }
}

std::vector<Candidate> SevenZip(const std::string& archive, const std::string& diz) {
  std::vector<std::string> arguments = {"e",     "-y", "-spd",  "-p", "-bso0",
                                        "-bsp0", "--", archive, diz};
  return {{"7zz", arguments}, {"7z", arguments}};
}

// An uploaded link would publish whatever it points at; only a regular file is read.
bool ExtractedFileUsable() {
  switch (support::KindOf(kDizName)) {
    case support::EntryKind::kRegular:
      return true;
    case support::EntryKind::kSymbolicLink:
      support::RemoveEntry(kDizName);
      return false;
    default:
      return false;
  }
}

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

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string ShortDate(const std::string& today) {
  return support::LeftPart(today, 6) + support::RightPart(today, 2);
}

}  // namespace

std::vector<Candidate> ExtractionCandidates(std::string_view extension_text,
                                            const std::string& archive, const std::string& diz) {
  std::vector<Candidate> candidates;
  if (extension_text == ".ZIP") {
    candidates = {{"pkunzip", {archive, diz}}, {"unzip", {"-qq", "-o", archive, diz}}};
    for (auto& c : SevenZip(archive, diz)) candidates.push_back(c);
    candidates.push_back({"bsdtar", {"-xf", archive, diz}});
  } else if (extension_text == ".ARJ") {
    candidates = {{"arj", {"e", "-+", "-y", "--", archive, diz}}};
    for (auto& c : SevenZip(archive, diz)) candidates.push_back(c);
  } else if (extension_text == ".LZH") {
    // lhasa shows the upper-case names of DOS archives in lower case and matches them so.
    std::vector<std::string> lhasa = {"eq", archive, diz};
    if (std::string lower = LowerCase(diz); lower != diz) lhasa.push_back(lower);
    candidates = {{"lhasa", lhasa}, {"bsdtar", {"-xf", archive, diz}}};
    for (auto& c : SevenZip(archive, diz)) candidates.push_back(c);
  }
  return candidates;
}

bool ExtractDescription(RunState& state) {
  RemoveOlderFile(kDizName);
  {
    ArchiveArgument archive(state.ArchivePath);
    auto candidates =
        ExtractionCandidates(state.ExtensionText, archive.path(), state.DizMemberName);
    if (!candidates.empty()) RunFirstAvailable(candidates, "");
  }
  if (!ExtractedFileUsable()) return false;
  ReadDescriptionLines(kDizName, state);
  support::DeleteFiles(kDizName);
  return true;
}

void ReadDescriptionLines(std::string_view name, RunState& state) {
  const support::OpenedFile diz(kDescFile, name, support::FileMode::kInput,
                                support::Links::kNoLinks);
  while (state.LineCount < kMaxDescriptionLines && !support::AtEnd(kDescFile)) {
    // Descriptions made on Unix end their lines with LF alone; kept, an LF would start a line
    // of the listing that no "| " indents.
    std::string line = support::ReadLine(kDescFile, support::LineEnds::kCrOrLf);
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

std::vector<std::string> EntryLines(const RunState& state) {
  const std::string indent = support::Blanks(kIndent);
  std::vector<std::string> lines = {
      HeaderLine(state, support::FileSizeText(state.ArchivePath), support::TodayText())};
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

void WriteLines(std::string_view name, support::FileMode mode,
                const std::vector<std::string>& lines) {
  const support::OpenedFile file(kDescFile, name, mode);
  for (const auto& line : lines) support::WriteLine(kDescFile, line);
}

}  // namespace

// Every line is made before the file is touched: a line too long for a text must not leave
// the sysop's description file emptied.
void WriteDescriptionFile(RunState& state) {
  std::vector<std::string> entry;
  if (state.DizFound) entry = EntryLines(state);
  std::vector<std::string> optional = OptionalLines(state);
  if (state.DizFound) WriteLines(state.DescFilePath, support::FileMode::kOutput, entry);
  WriteLines(state.DescFilePath, support::FileMode::kAppend, optional);
}

}  // namespace driver
