// Banner, usage text, the two names, the options in their fixed order and the type check.
#include "driver/command_line.h"

#include <array>
#include <string>
#include <utility>

#include "archive/type_table.h"
#include "driver/archive_types.h"
#include "support/console.h"
#include "support/name_rules.h"
#include "support/names.h"
#include "support/text.h"

namespace driver {

namespace {

using support::FindFrom;

constexpr std::array<std::string_view, 9> kUsageLines = {
    " Usage:  UPDESC filename.ext description_file [options]",
    " Examp:  UPDESC %1 %3 /D",
    " Where:   /A:text   Insert a line of text into the description",
    "                    Example: /A:This is the text",
    "          /AV       Insert ZIP -AV serial number if found",
    "          /D        Insert Date and File Count in description",
    "                    Example: '3 Files - New:12/31/91  Old:01/01/80'",
    "          /U        Add Uncompressed Filesize to description",
    " Supports PKZIP 1.10, ARJ 2.x, and LHA 1.1x",
};

void PrintBanner() {
  support::ConsoleLine(kBannerLine);
  support::ConsoleLine("Copyright (c) 2026 the updesc developers; free to use on any board.");
  support::ConsoleLine();
}

// Sets `flag` when either spelling occurs, then removes every upper-case and then every
// lower-case occurrence.
void TakeFlag(std::string& options, std::string_view upper, std::string_view lower, bool& flag) {
  if (FindFrom(1, options, upper) == 0 && FindFrom(1, options, lower) == 0) return;
  flag = true;
  options = support::RemoveAll(options, upper);
  options = support::RemoveAll(options, lower);
}

void TakeAddText(std::string& options, RunState& state) {
  int lower = FindFrom(1, options, "/a:");
  if (lower > 0) support::Overwrite(options, lower, 3, "/A:");
  int upper = FindFrom(1, options, "/A:");
  if (upper == 0) return;
  state.WantAddText = true;
  state.AddText = support::MidPart(options, upper + 3);
  options = support::LeftPart(options, upper - 1);
}

void ParseOptions(std::string options, RunState& state) {
  TakeFlag(options, "/D", "/d", state.WantDateLine);
  TakeFlag(options, "/AV", "/av", state.WantAvLine);
  TakeFlag(options, "/U", "/u", state.WantSizeLine);
  TakeAddText(options, state);
}

// The two names and the option text, as the caller gave them.
struct CommandText {
  std::string archive;
  std::string desc;
  std::string options;
};

// A tail of at least two words, split at blanks as DOS passed it.
std::optional<CommandText> SplitTail(std::string_view raw_tail) {
  const std::string tail = support::Trim(raw_tail);
  int blank = FindFrom(1, tail, " ");
  if (blank == 0) return std::nullopt;
  CommandText text{support::LeftPart(tail, blank - 1),
                   support::TrimLeft(support::MidPart(tail, blank + 1)), ""};
  if (int second = FindFrom(1, text.desc, " "); second > 0) {
    text.options = support::MidPart(text.desc, second + 1);
    text.desc = support::LeftPart(text.desc, second - 1);
  }
  text.desc = support::Trim(text.desc);
  text.archive = support::Trim(text.archive);
  return text;
}

// On Linux names hold blanks: with two or more arguments each name is one argument, whole. A
// single argument is a whole DOS-style tail, as some boards pass it.
std::optional<CommandText> TextOf(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1) return SplitTail(arguments[0]);
  if (arguments.size() < 2 || arguments[0].empty() || arguments[1].empty()) return std::nullopt;
  CommandText text{arguments[0], arguments[1], ""};
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (i > 2) text.options += ' ';
    text.options += arguments[i];
  }
  return text;
}

void TakeNames(CommandText text, RunState& state) {
  ParseOptions(std::move(text.options), state);
  state.DescFilePath = std::move(text.desc);
  state.DescFileName = support::UpperCase(state.DescFilePath);
  state.ArchivePath = std::move(text.archive);
  state.ArchiveName = support::UpperCase(state.ArchivePath);
}

// From the last "." of the file name itself: a dot in a directory or earlier in the name does
// not start it ("game-1.2.zip" is a ZIP), unless the last two extensions together name a type
// (".TAR.GZ"). Empty when the file name has no ".".
std::string ExtensionOf(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return {};
  if (dot > 0) {
    const std::size_t before = file_name.rfind('.', dot - 1);
    if (before != std::string_view::npos &&
        archive::ArchiveTypeNamed(file_name.substr(before)) != nullptr) {
      return std::string(file_name.substr(before));
    }
  }
  return std::string(file_name.substr(dot));
}

// A type of the table, or text that occurs in ".ZIP.ARJ.LZH": an extension begins with its dot,
// so it can only match at one of the dots, and a part of one of those types (".ZI", ".A", ".")
// passes, as it always has, and boards may rely on it.
bool TypeAccepted(std::string_view extension) {
  if (extension.empty()) return false;
  return archive::ArchiveTypeNamed(extension) != nullptr ||
         FindFrom(1, KnownExtensions(), extension) > 0;
}

}  // namespace

bool IsOptionWord(std::string_view word) {
  const std::string upper = support::UpperCase(word);
  return upper == "/D" || upper == "/U" || upper == "/AV" || upper.starts_with("/A:");
}

std::optional<int> CommandLineStep(const std::vector<std::string>& arguments, RunState& state) {
  PrintBanner();
  std::optional<CommandText> text = TextOf(arguments);
  if (!text || IsOptionWord(text->desc)) {
    for (std::string_view line : kUsageLines) support::ConsoleLine(line);
    return 1;
  }
  TakeNames(std::move(*text), state);
  state.ExtensionText = ExtensionOf(ArchiveFileName(state.ArchivePath));
  if (!TypeAccepted(state.ExtensionText)) {
    support::ConsoleLine("UnSupported Archive Type '" + state.ExtensionText + "'!");
    return 1;
  }
  return std::nullopt;
}

std::string ArchiveFileName(std::string_view archive_path) {
  return std::string(
      support::LastComponent(support::UpperCase(support::SeparatedName(archive_path))));
}

}  // namespace driver
