// --help and --version, alone, as a Linux program has them; every other command line, the
// usual spellings of a help request included, stays the DOS one.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/type_table.h"
#include "testing/process.h"
#include "testing/run_fixture.h"

namespace {

using testing_support::Lines;
using testing_support::ProcessResult;

using HelpTest = testing_support::UpdescRunTest;

TEST_F(HelpTest, HelpDescribesBothModesInAScreenful) {
  const ProcessResult result = Run({"--help"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Usage: updesc ARCHIVE DESCFILE [/A:text] [/AV] [/D] [/U]");
  EXPECT_LE(lines.size(), 30u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  for (const char* shown : {"updesc --listing LISTFILE", "--update", "--verbose", "--jobs N",
                            "--date=upload|file", "/A:text", "/AV", "/D", "/U", "--version",
                            "Exit status:", "  2  "}) {
    EXPECT_NE(result.out.find(shown), std::string::npos) << shown;
  }
  EXPECT_TRUE(WorkFiles().empty());
}

// The names in the help's list of types, "(ZIP, ARJ, ...)", which may run over several lines.
std::set<std::string> ListedTypes(const std::string& help) {
  std::string text;
  for (const std::string& line : Lines(help)) text += line + " ";
  const std::size_t start = text.find("archive (");
  const std::size_t end = text.find(')', start);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::set<std::string> names;
  std::istringstream list(text.substr(start + 9, end - start - 9));
  std::string name;
  while (std::getline(list, name, ',')) names.insert(name.substr(name.find_first_not_of(' ')));
  return names;
}

// Each type of the table by its name or one of its extensions ("TGZ" for TAR.GZ), and nothing
// that names no type.
TEST_F(HelpTest, HelpListsEveryTypeTaken) {
  const std::set<std::string> listed = ListedTypes(Run({"--help"}).out);
  ASSERT_FALSE(listed.empty());
  for (const archive::ArchiveTypeRow& row : archive::kArchiveTypes) {
    bool named = false;
    for (const archive::ArchiveTypeRow& spelling : archive::kArchiveTypes) {
      if (spelling.type != row.type) continue;
      named = named || listed.count(std::string(spelling.type)) > 0 ||
              listed.count(std::string(spelling.extension.substr(1))) > 0;
    }
    EXPECT_TRUE(named) << row.type;
  }
  for (const std::string& name : listed) {
    EXPECT_NE(archive::ArchiveTypeNamed("." + name), nullptr) << name;
  }
}

TEST_F(HelpTest, VersionIsTheProjectsVersion) {
  const ProcessResult result = Run({"--version"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "updesc " UPDESC_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

// A single word is a DOS command tail, too short to name two files: the banner and the usage
// text, as with no arguments at all.
TEST_F(HelpTest, OtherSpellingsGetTheDosUsageText) {
  const ProcessResult usage = Run({});
  ASSERT_EQ(usage.exit_status, 1);
  for (const char* word : {"-h", "/?", "-?", "--HELP", "-help", "--version ", " --help", "-V"}) {
    SCOPED_TRACE(word);
    const ProcessResult result = Run({word});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, usage.out);
  }
  // With a second word it is an archive name of no accepted type.
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--help", "DESC.TXT"}, {"--version", "--help"}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const ProcessResult result = Run(arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(LastLine(result), "UnSupported Archive Type ''!");
  }
  EXPECT_TRUE(WorkFiles().empty());
}

}  // namespace
