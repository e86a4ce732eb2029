// The command-line step: names, options in their exact forms and order, and the type check.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "support/os.h"
#include "testing/process.h"

namespace driver {
namespace {

struct Parsed {
  RunState state;
  std::optional<int> end;
  std::string console;
};

Parsed Parse(std::string_view tail) {
  Parsed parsed;
  support::ConsoleCapture capture(parsed.console);
  parsed.end = CommandLineStep(tail, parsed.state);
  return parsed;
}

TEST(CommandLine, NamesAndOptions) {
  struct Case {
    std::string tail, archive, desc;
    bool date, av, size, add;
    std::string add_text;
  } cases[] = {
      {"file.zip   desc.txt", "FILE.ZIP", "DESC.TXT", false, false, false, false, ""},
      {"  FILE.ZIP DESC.TXT /d /U  ", "FILE.ZIP", "DESC.TXT", true, false, true, false, ""},
      {"FILE.ZIP /D DESC.TXT", "FILE.ZIP", "/D", false, false, false, false, ""},
      {"FILE.ZIP DESC.TXT /DAV", "FILE.ZIP", "DESC.TXT", true, false, false, false, ""},
      {"FILE.ZIP DESC.TXT /AV/D", "FILE.ZIP", "DESC.TXT", true, true, false, false, ""},
      {"FILE.ZIP DESC.TXT /Av /aV", "FILE.ZIP", "DESC.TXT", false, false, false, false, ""},
      {"FILE.ZIP DESC.TXT /A:See /Docs", "FILE.ZIP", "DESC.TXT", true, false, false, true,
       "See ocs"},
      {"FILE.ZIP DESC.TXT /a:one /a:two", "FILE.ZIP", "DESC.TXT", false, false, false, true,
       "one /a:two"},
      {"FILE.ZIP DESC.TXT /U /A:text /av", "FILE.ZIP", "DESC.TXT", false, true, true, true,
       "text "},
      {"c:\\up\\demo.zip d.txt junk /x", "C:\\UP\\DEMO.ZIP", "D.TXT", false, false, false, false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Parsed parsed = Parse(c.tail);
    EXPECT_FALSE(parsed.end.has_value());
    EXPECT_EQ(parsed.state.ArchiveName, c.archive);
    EXPECT_EQ(parsed.state.DescFileName, c.desc);
    EXPECT_EQ(parsed.state.WantDateLine, c.date);
    EXPECT_EQ(parsed.state.WantAvLine, c.av);
    EXPECT_EQ(parsed.state.WantSizeLine, c.size);
    EXPECT_EQ(parsed.state.WantAddText, c.add);
    EXPECT_EQ(parsed.state.AddText, c.add_text);
  }
}

TEST(CommandLine, KeepsTheCallersSpellingForTheFileSystem) {
  Parsed parsed = Parse("up/demo.zip desc.txt /D");
  EXPECT_EQ(parsed.state.ArchivePath, "up/demo.zip");
  EXPECT_EQ(parsed.state.DescFilePath, "desc.txt");
  EXPECT_EQ(parsed.state.ArchiveName, "UP/DEMO.ZIP");
  EXPECT_EQ(parsed.state.ExtensionText, ".ZIP");
}

TEST(CommandLine, AcceptsOnlyExtensionsWithinZipArjLzh) {
  for (std::string ext : {".ZIP", ".ARJ", ".LZH", ".ZI", ".A", ".", ".ZIP.ARJ", ".zip"}) {
    SCOPED_TRACE(ext);
    Parsed parsed = Parse("FILE" + ext + " DESC.TXT");
    EXPECT_FALSE(parsed.end.has_value());
  }
  struct Refused {
    std::string archive, shown;
  } refused[] = {{"FILE.IP", ".IP"},     {"FILE.ARC", ".ARC"},
                 {"FILE.PAK", ".PAK"},   {"FILE.ZOO", ".ZOO"},
                 {"GAME.EXE", ".EXE"},   {"FILE.ZIPX", ".ZIPX"},
                 {"C:\\UP.LD\\FILE.ZIP", ".LD\\FILE.ZIP"}, {"NODOT", ""}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.archive);
    Parsed parsed = Parse(r.archive + " DESC.TXT /D");
    EXPECT_EQ(parsed.end, 1);
    auto lines = testing_support::Lines(parsed.console);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "UnSupported Archive Type '" + r.shown + "'!");
  }
}

const std::vector<std::string> kUsage = {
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

// As a process: the banner always, the usage text for fewer than two words, status 1.
TEST(CommandLine, ProgramPrintsUsageForFewerThanTwoWords) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"FILE.ZIP"}, {"  FILE.ZIP  "}, {"", ""}}) {
    SCOPED_TRACE(args.size());
    auto result = testing_support::RunUpdesc(args, {});
    EXPECT_EQ(result.exit_status, 1);
    auto lines = testing_support::Lines(result.out);
    ASSERT_EQ(lines.size(), 3 + kUsage.size());
    EXPECT_EQ(lines[0], "UPDESC 1.2 - DIZcription Extraction Utility for Vandrel 14.5a");
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), kUsage);
  }
}

TEST(CommandLine, ProgramRefusesOtherTypesWithStatusOne) {
  auto result = testing_support::RunUpdesc({"GAME.EXE", "DESC.TXT"}, {});
  EXPECT_EQ(result.exit_status, 1);
  auto lines = testing_support::Lines(result.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "UnSupported Archive Type '.EXE'!");
}

}  // namespace
}  // namespace driver
