// --help and --version, alone, as a Linux program has them; every other command line, the
// usual spellings of a help request included, stays the DOS one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
