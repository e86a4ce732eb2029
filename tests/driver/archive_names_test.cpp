// Uploaded names as a Linux board hands them over, each run end to end with the archiver of its
// format alone on PATH: blanks, dots, leading dashes, shell characters, backslashes and the
// wildcards that archivers expand themselves. The archive reaches the archiver as one argument naming that file
// and no other, nothing in the name starts a command, and the entry shows the name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/run_fixture.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::HeaderLineOf;
using testing_support::kIndent;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::WriteFile;

const std::string kDateLine = "| 2 Files - New:03/15/94  Old:03/15/94 \xFE DIZ";

class ArchiveNamesTest : public testing_support::UpdescRunTest {
 protected:
  // An archive at `relative` in the format its extension names, FILE_ID.DIZ holding `text`.
  void PutArchive(const fs::path& relative, const std::string& text) {
    const fs::path file = work_.path() / relative;
    fs::create_directories(file.parent_path());
    std::string extension = relative.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
    const std::string diz = text + "\r\n";
    if (extension == ".ARJ") {
      // Made under a plain name: arj would take a "\" in the name for a directory.
      ASSERT_TRUE(testing_support::MakeArj(file.parent_path(), "MADE.ARJ",
                                           {{"FILE_ID.DIZ", diz}, {"README.TXT", "hi"}}));
      fs::rename(file.parent_path() / "MADE.ARJ", file);
    } else if (extension == ".LZH") {
      const unsigned date = testing_support::DosDate(1994, 3, 15);
      WriteFile(file, testing_support::LzhMember(0, "FILE_ID.DIZ", diz, date) +
                          testing_support::LzhMember(0, "README.TXT", "hi", date) +
                          std::string(1, '\0'));
    } else {
      WriteFile(file,
                testing_support::ZipOf({{.name = "FILE_ID.DIZ", .data = diz, .with_crc = true},
                                        {.name = "README.TXT", .data = "hi", .with_crc = true}}));
    }
  }

  // `archiver` alone on PATH, noting its arguments, one a line.
  void OnlyOnPathNoting(const std::string& archiver) {
    OnlyOnPath(archiver, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                             ArgumentsFile().string() + "'\n");
  }
  fs::path ArgumentsFile() const { return notes_ / "arguments"; }

  // The header line of the archive at `relative`: its file name, upper-cased, control
  // characters shown as "_"; a "\" of a name that exists is one of its characters.
  std::string HeaderFor(const fs::path& relative, const std::string& text) const {
    std::string name = relative.filename().string();
    for (char& c : name)
      c = static_cast<unsigned char>(c) < 32 ? '_' : static_cast<char>(::toupper(c));
    return HeaderLineOf(name, work_.path() / relative, text);
  }

  testing_support::TempDir notes_;
};

// The first component of a path relative to the work directory.
std::string TopOf(const fs::path& relative) { return relative.begin()->string(); }

TEST_F(ArchiveNamesTest, EachNameReachesItsArchiverAsOneArgument) {
  struct Case {
    std::string label;
    fs::path archive;  // relative to the work directory
    std::string archiver;
    fs::path decoy = {};  // what the name would match as a pattern, described otherwise
    std::vector<std::string> arguments = {};  // when not the archive, DESC.TXT and /D
  } cases[] = {
      {"blanks and dots", "up.load/My Game 1.2.zip", "unzip"},
      {"a dotted name", "game-1.2.zip", "unzip"},
      {"the whole tail as one argument", "DEMO.ZIP", "unzip", "", {"DEMO.ZIP DESC.TXT /D"}},
      {"a leading dash and shell characters", "-odd;name$(x).zip", "unzip"},
      // A tab is no blank to the command line, but it is one to a shell.
      {"a semicolon", "a;touch\tPWNED;.zip", "unzip"},
      {"a command substitution", "$(touch\tPWNED).zip", "unzip"},
      {"backquotes", "`touch\tPWNED`.zip", "unzip"},
      {"a pipe", "a|touch\tPWNED|.zip", "unzip"},
      {"an ampersand", "x&touch\tPWNED&.zip", "unzip"},
      {"a redirection", ">PWNED;.zip", "unzip"},
      {"a star, unzip", "GAME*.ZIP", "unzip", "GAMEX.ZIP"},
      {"a question mark, unzip", "A?.ZIP", "unzip", "AB.ZIP"},
      {"brackets, unzip", "[ab].zip", "unzip", "a.zip"},
      {"brackets, 7zz", "[ab].zip", "7zz", "a.zip"},
      {"a star, bsdtar", "GAME*.ZIP", "bsdtar", "GAMEX.ZIP"},
      {"brackets, arj", "[ab].arj", "arj", "a.arj"},
      {"brackets, lhasa", "[ab].lzh", "lhasa", "a.lzh"},
      // arj reads "\" as a directory's "/" and, with no such directory, drops it.
      {"a backslash, arj", "a\\b.ARJ", "arj", "ab.ARJ"},
      {"a backslash, unzip", "a\\b.zip", "unzip", "ab.zip"},
      {"a backslash, lhasa", "a\\b.lzh", "lhasa", "ab.lzh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (CaseLacks({c.archiver})) continue;
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry);
    const std::string text = "The upload " + c.label;
    PutArchive(c.archive, text);
    std::set<std::string> expected_files = {TopOf(c.archive), "DESC.TXT"};
    if (!c.decoy.empty()) {
      PutArchive(c.decoy, "The wrong upload, which the name matches as a pattern");
      expected_files.insert(TopOf(c.decoy));
    }
    OnlyOnPathNoting(c.archiver);
    const std::vector<std::string> arguments =
        c.arguments.empty() ? std::vector<std::string>{c.archive.string(), "DESC.TXT", "/D"}
                            : c.arguments;
    const auto result = Run(arguments, {.system_programs = false});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
              Crlf({HeaderFor(c.archive, text), kIndent + kDateLine}));
    EXPECT_EQ(WorkFiles(), expected_files) << "something in the name ran";
    // A link of a plain name in the run's private directory, where the archiver works.
    const std::vector<std::string> got = Lines(ReadFile(ArgumentsFile()));
    const std::string extension = fs::path(c.archive).extension().string();
    const auto handed_over = std::find_if(got.begin(), got.end(), [&](const std::string& a) {
      return a.starts_with("archive") && a.ends_with(extension) && a.find('/') == std::string::npos;
    });
    EXPECT_NE(handed_over, got.end()) << ReadFile(ArgumentsFile());
  }
  if (auto why = AllCasesLeftOut(std::size(cases))) GTEST_SKIP() << *why;
}

}  // namespace
