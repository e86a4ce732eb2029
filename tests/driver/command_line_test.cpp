// The command-line step: names, options in their exact forms and order, and the type check.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "archive/type_table.h"
#include "support/console.h"
#include "support/text.h"
#include "testing/files.h"
#include "testing/process.h"

namespace driver {
namespace {

// Outcome of one call of the command-line step. An empty end means the run may go on; a value is
// the status to stop with, 1 in the refusals tested here.
struct Parsed {
  RunState state;
  std::optional<int> end;
  std::string console;
};

// Runs the step inside the test process, so the parsed state can be looked at directly. The
// capture is declared after the result whose string it is given, so it is destroyed first and
// never refers to a string that is gone.
Parsed ParseArguments(const std::vector<std::string>& arguments) {
  Parsed parsed;
  support::ConsoleCapture capture(parsed.console);
  parsed.end = CommandLineStep(arguments, parsed.state);
  return parsed;
}

// The whole tail as one argument, as some boards pass it.
Parsed Parse(const std::string& tail) { return ParseArguments({tail}); }

TEST(CommandLine, NamesAndOptions) {
  // Options are found anywhere in the option text, even inside the added line. "/A:See /Docs"
  // loses its "/D", which turns the date line on and leaves "See ocs"; "/A:text /av" likewise
  // leaves "text " with its blank. Only the first "/a:" is a marker, so a second one stays as
  // text. "/av" and "/AV" count but the mixed "/Av" and "/aV" do not, and "/DAV" holds "/D" but no
  // "/AV". Unknown words such as "junk /x" are passed over.
  struct Case {
    std::string tail, archive, desc;
    bool date, av, size, add;
    std::string add_text;
  } cases[] = {
      {"file.zip   desc.txt", "FILE.ZIP", "DESC.TXT", false, false, false, false, ""},
      {"  FILE.ZIP DESC.TXT /d /U  ", "FILE.ZIP", "DESC.TXT", true, false, true, false, ""},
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

// Each argument is one word: names keep their blanks; the rest is the option text.
TEST(CommandLine, ArgumentsAreWordsWhole) {
  // With several arguments, the first two are taken as the names unsplit, and those after them are
  // joined with a blank before options are sought: "/A:two" and "words /d" become "/A:two words
  // /d", and taking out "/d" leaves "two words ". The names themselves are not searched, so
  // "/Docs" as the description file does not turn the date line on.
  struct Case {
    std::vector<std::string> arguments;
    std::string archive_path, desc_path, extension;
    bool date, size;
    std::string add_text;
  } cases[] = {
      {{"My Game.zip", "My Desc.txt", "/U"}, "My Game.zip", "My Desc.txt", ".ZIP", false, true, ""},
      {{"DEMO.ZIP", "DESC.TXT", "/D", "/U"}, "DEMO.ZIP", "DESC.TXT", ".ZIP", true, true, ""},
      {{" lead.zip", "trail.txt "}, " lead.zip", "trail.txt ", ".ZIP", false, false, ""},
      {{"a.zip", "b.txt", "/A:two", "words /d"},
       "a.zip",
       "b.txt",
       ".ZIP",
       true,
       false,
       "two words "},
      // Only an option word exactly is refused in the second place.
      {{"a.zip", "/Docs"}, "a.zip", "/Docs", ".ZIP", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    Parsed parsed = ParseArguments(c.arguments);
    // On failure the captured console text shows what the step printed when it ended the run.
    EXPECT_FALSE(parsed.end.has_value()) << parsed.console;
    EXPECT_EQ(parsed.state.ArchivePath, c.archive_path);
    EXPECT_EQ(parsed.state.DescFilePath, c.desc_path);
    // The state holds both forms of each name: the path exactly as given, and an upper-case copy
    // of it.
    EXPECT_EQ(parsed.state.ArchiveName, support::UpperCase(c.archive_path));
    EXPECT_EQ(parsed.state.DescFileName, support::UpperCase(c.desc_path));
    EXPECT_EQ(parsed.state.ExtensionText, c.extension);
    EXPECT_EQ(parsed.state.WantDateLine, c.date);
    EXPECT_EQ(parsed.state.WantSizeLine, c.size);
    EXPECT_EQ(parsed.state.AddText, c.add_text);
  }
}

// On a file system that tells case apart, "UP/DEMO.ZIP" would not open "up/demo.zip", so the path
// must not be replaced by the upper-case name. The extension is upper-case whatever the caller
// typed.
TEST(CommandLine, KeepsTheCallersSpellingForTheFileSystem) {
  Parsed parsed = Parse("up/demo.zip desc.txt /D");
  EXPECT_EQ(parsed.state.ArchivePath, "up/demo.zip");
  EXPECT_EQ(parsed.state.DescFilePath, "desc.txt");
  EXPECT_EQ(parsed.state.ArchiveName, "UP/DEMO.ZIP");
  EXPECT_EQ(parsed.state.ExtensionText, ".ZIP");
}

// The extension is the file name's own, from its last "." (or its last two, where together they
// name a type of the table); the type check takes the types of the table and any part of
// ".ZIP.ARJ.LZH" that starts at one of its dots.
TEST(CommandLine, AcceptsTheTableTypesAndPartsOfZipArjLzh) {
  // "shown" is the upper-case extension, expected for refused names too. ".AR" passes as a part of
  // ".ZIP.ARJ.LZH", and so does the lone "." of "FILE."; ".IP" occurs there but not at a dot, and
  // is refused. Being the start of a table type is not enough, so ".TA" fails although ".TAR"
  // passes. Dots before the last "/" or "\" belong to directories: "up.zip/GAME.EXE" is ".EXE",
  // and "up.zip\README" has no extension, which is refused as well.
  struct Case {
    std::string archive, shown;
    bool accepted;
  } cases[] = {
      {"FILE.ZIP", ".ZIP", true},
      {"FILE.ARJ", ".ARJ", true},
      {"FILE.LZH", ".LZH", true},
      {"FILE.ZI", ".ZI", true},
      {"FILE.A", ".A", true},
      {"FILE.", ".", true},
      {"FILE.ZIP.ARJ", ".ARJ", true},
      {"FILE.zip", ".ZIP", true},
      {"game-1.2.zip", ".ZIP", true},
      {"up.load/GAME.ZIP", ".ZIP", true},
      {"/srv/bbs/files.d/up/demo.lzh", ".LZH", true},
      {"c:\\up.ld\\file.arj", ".ARJ", true},
      {"FILE.TAR.ZI", ".ZI", true},
      {"FILE.TAR.Z", ".TAR.Z", true},
      {"FILE.Z", ".Z", true},
      {"GAME.LHA", ".LHA", true},
      {"game-1.0.lha", ".LHA", true},
      {"GAME.TBZ2", ".TBZ2", true},
      {"game-1.0.tb2", ".TB2", true},
      {"SRC.TAZ", ".TAZ", true},
      {"src-1.0.tar.Z", ".TAR.Z", true},
      {"FILE.ZIP.Z", ".Z", true},
      {"FILE.LHZ", ".LHZ", false},
      {"FILE.TB", ".TB", false},
      {"FILE.TBZ3", ".TBZ3", false},
      {"FILE.TAR.TAZ", ".TAZ", true},
      {"FILE.ARC", ".ARC", true},
      {"FILE.PAK", ".PAK", true},
      {"old.zoo", ".ZOO", true},
      {"GAME.7Z", ".7Z", true},
      {"TOOL.RAR", ".RAR", true},
      {"SRC.TAR", ".TAR", true},
      {"GAME.TGZ", ".TGZ", true},
      {"game-1.0.tar.gz", ".TAR.GZ", true},
      {"GAME.TBZ", ".TBZ", true},
      {"game-1.0.tar.bz2", ".TAR.BZ2", true},
      {"GAME.TXZ", ".TXZ", true},
      {"up.d/game-1.0.TAR.XZ", ".TAR.XZ", true},
      {"FILE.TAR.ZIP", ".ZIP", true},
      {"FILE.ZIP.TAR", ".TAR", true},
      {"FILE.IP", ".IP", false},
      {"FILE.AR", ".AR", true},
      {"FILE.TA", ".TA", false},
      {"FILE.7", ".7", false},
      {"FILE.RA", ".RA", false},
      {"FILE.GZ", ".GZ", false},
      {"FILE.ZIP.GZ", ".GZ", false},
      {"up.tar/GAME.GZ", ".GZ", false},
      {"FILE.TAR.GZIP", ".GZIP", false},
      {"FILE.ARCX", ".ARCX", false},
      {"GAME.EXE", ".EXE", false},
      {"FILE.ZIPX", ".ZIPX", false},
    {"up.zip/GAME.EXE", ".EXE", false},
      {"NODOT", "", false},
      {"up.load/README", "", false},
      {"up.zip\\README", "", false},
      {"C:\\UP.LD\\README", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    // Separate arguments keep the archive name whole, and "/D" stands third because an option word
    // in second place would bring up the usage instead of the type check.
    Parsed parsed = ParseArguments({c.archive, "DESC.TXT", "/D"});
    EXPECT_EQ(parsed.state.ExtensionText, c.shown);
    if (c.accepted) {
      EXPECT_FALSE(parsed.end.has_value());
      continue;
    }
    EXPECT_EQ(parsed.end, 1);
    const auto lines = testing_support::Lines(parsed.console);
    // Three banner lines come before the message. The assertion stops the test here if there are
    // fewer, so that the index below stays in range.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "UnSupported Archive Type '" + c.shown + "'!");
  }
}

// Every extension of the type table, in any case and after a version's dots, is its own
// extension text (the two-part ones as well) and passes the check.
TEST(CommandLine, EachTypeOfTheTableIsTakenByItsExtension) {
  // Walking the table itself means a new row is tested without a change here. Rows must be
  // upper-case and begin with their dot, since they are appended to a name as they are and
  // compared with the upper-case extension text.
  for (const archive::ArchiveTypeRow& row : archive::kArchiveTypes) {
    SCOPED_TRACE(row.extension);
    std::string lower(row.extension);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The version's dot tests the two-part rule: "game-1.0.tar.gz" must give ".TAR.GZ", while
    // "game-1.0.zip" must give ".ZIP", because ".0.ZIP" is no type of the table.
    Parsed parsed = ParseArguments({"up.d/game-1.0" + lower, "DESC.TXT"});
    EXPECT_EQ(parsed.state.ExtensionText, row.extension);
    EXPECT_FALSE(parsed.end.has_value());
  }
}

// Compared line by line and blank for blank, without the three banner lines before it. A change to
// the program's usage text has to be made here too.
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
  // An empty argument does not count as a word, so a name paired with "" is still one word short,
  // in either place. The first list spells out its type because the loop cannot deduce one from
  // bare braces.
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"FILE.ZIP"},
                                        {"  FILE.ZIP  "},
                                        {"", ""},
                                        {"", "DESC.TXT"},
                                        {"FILE.ZIP", ""}}) {
    SCOPED_TRACE(args.size());
    auto result = testing_support::RunUpdesc(args, {});
    EXPECT_EQ(result.exit_status, 1);
    auto lines = testing_support::Lines(result.out);
    ASSERT_EQ(lines.size(), 3 + kUsage.size());
    // The version is joined to the text around it at compile time, so UPDESC_VERSION has to be a
    // string literal.
    EXPECT_EQ(lines[0],
              "UPDESC " UPDESC_VERSION " - DIZcription Extraction Utility for Vandrel 14.5a");
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), kUsage);
  }
}

// An option word where the description file belongs would be written as a file of that name in
// the root directory: the run shows the usage and creates nothing.
TEST(CommandLine, ProgramPrintsUsageForAnOptionWordInSecondPlace) {
  const testing_support::TempDir directory;
  // The archive exists, though empty, so a missing file cannot be the reason the run stops.
  testing_support::WriteFile(directory / "DEMO.ZIP", "");
  // Case does not matter in this place: "/aV" is refused here although it switches nothing on
  // among the options. "/A:" is refused with or without text after it. The last two entries are
  // whole tails in one argument, where the second word is found by splitting at blanks.
  for (std::vector<std::string> args : {std::vector<std::string>{"DEMO.ZIP", "/D", "DESC.TXT"},
                                        {"DEMO.ZIP", "/d"},
                                        {"DEMO.ZIP", "/U", "/D"},
                                        {"DEMO.ZIP", "/u"},
                                        {"DEMO.ZIP", "/AV"},
                                        {"DEMO.ZIP", "/aV"},
                                        {"DEMO.ZIP", "/A:text"},
                                        {"DEMO.ZIP", "/a:"},
                                        {"DEMO.ZIP /D DESC.TXT"},
                                        {"DEMO.ZIP /a:two words"}}) {
    // Entries with a single argument have no second element to show, hence the size check.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    testing_support::ProcessOptions options;
    // The child works in the temporary directory, so a relative name it wrote to by mistake would
    // appear in the listing below.
    options.directory = directory.path();
    auto result = testing_support::RunUpdesc(args, options);
    EXPECT_EQ(result.exit_status, 1);
    auto lines = testing_support::Lines(result.out);
    ASSERT_EQ(lines.size(), 3 + kUsage.size()) << result.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), kUsage);
    EXPECT_EQ(testing_support::NamesIn(directory.path()), std::set<std::string>{"DEMO.ZIP"});
  }
}

// Shows that the step's end value becomes the exit status of the process, and that a refused type
// gets the message right after the banner, without the usage text.
TEST(CommandLine, ProgramRefusesOtherTypesWithStatusOne) {
  auto result = testing_support::RunUpdesc({"GAME.EXE", "DESC.TXT"}, {});
  EXPECT_EQ(result.exit_status, 1);
  auto lines = testing_support::Lines(result.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "UnSupported Archive Type '.EXE'!");
}

}  // namespace
}  // namespace driver
