// Banner, usage text, the two names, the options in their fixed order and the type check.
#include "driver/command_line.h"

#include <array>
#include <string>

#include "support/os.h"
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

constexpr std::string_view kKnownExtensions = ".ZIP.ARJ.LZH";

void PrintBanner() {
  support::ConsoleLine(std::string("UPDESC ") + std::string(kVersionText) +
                       " - DIZcription Extraction Utility for Vandrel 14.5a");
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

// Splits the trimmed tail into the two names and the option text.
void SplitTail(const std::string& tail, RunState& state) {
  int blank = FindFrom(1, tail, " ");
  std::string archive = support::LeftPart(tail, blank - 1);
  std::string rest = support::TrimLeft(support::MidPart(tail, blank + 1));
  std::string desc = rest;
  std::string options;
  if (int second = FindFrom(1, rest, " "); second > 0) {
    desc = support::LeftPart(rest, second - 1);
    options = support::MidPart(rest, second + 1);
  }
  ParseOptions(options, state);
  state.DescFilePath = support::Trim(desc);
  state.DescFileName = support::UpperCase(state.DescFilePath);
  state.ArchivePath = support::Trim(archive);
  state.ArchiveName = support::UpperCase(state.ArchivePath);
}

bool TypeAccepted(std::string_view extension) {
  if (extension.empty()) return false;
  int p = FindFrom(1, kKnownExtensions, extension);
  return p >= 1 && (p - 1) % 4 == 0;
}

}  // namespace

std::optional<int> CommandLineStep(std::string_view raw_tail, RunState& state) {
  PrintBanner();
  std::string tail = support::Trim(raw_tail);
  if (tail.empty() || FindFrom(1, tail, " ") == 0) {
    for (std::string_view line : kUsageLines) support::ConsoleLine(line);
    return 1;
  }
  SplitTail(tail, state);
  // A name without "." has no extension text and is refused like any other type.
  if (int dot = FindFrom(1, state.ArchiveName, "."); dot > 0) {
    state.ExtensionText = support::MidPart(state.ArchiveName, dot);
  }
  if (!TypeAccepted(state.ExtensionText)) {
    support::ConsoleLine("UnSupported Archive Type '" + state.ExtensionText + "'!");
    return 1;
  }
  return std::nullopt;
}

}  // namespace driver
