// One fixture for running the built updesc as a board does: a fresh work directory, a folder of
// stand-in programs first on PATH, a temporary directory of the test's own (TMPDIR), runs to the
// end or in the background, and the console taken apart into lines.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"

namespace testing_support {

// An entry of an earlier upload, as the description file holds it before a run.
inline const std::string kOldEntry = "OLD.ZIP          1234  01-02-94  An entry of yesterday\r\n";
// A ZIP with FILE_ID.DIZ ("Packed description" CR LF, with its CRC) and one more member, for
// runs whose stand-in archiver writes the description; one that writes other text needs
// ZipWithDiz of that text, or the run ends with "Compression Error!".
extern const std::string kDizZip;

struct RunOptions {
  // The system's /usr/bin and /bin after the stand-ins; without them PATH holds only those.
  bool system_programs = true;
  // PATH as given, in place of the stand-ins and the system's programs.
  std::optional<std::string> path = {};
  std::vector<std::string> environment = {};  // NAME=value; a TMPDIR here wins
  int timeout_seconds = 60;
};

class UpdescRunTest : public ::testing::Test {
 protected:
  // Whatever a test did, its runs' private directories are gone afterwards.
  void TearDown() override;

  // Runs updesc with `arguments` in the work directory.
  ProcessResult Run(const std::vector<std::string>& arguments, const RunOptions& options = {});
  // Runs another program the same way.
  ProcessResult RunIn(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});
  // Starts updesc the same way and goes on; its output goes to files named `output_name` in a
  // folder of the fixture's own.
  std::unique_ptr<BackgroundProcess> Start(const std::vector<std::string>& arguments,
                                           const std::string& output_name,
                                           const RunOptions& options = {});

  // A stand-in program: a sh script of that name in the stand-ins' folder.
  void StandIn(std::string_view name, std::string_view body) const;
  // A stand-in archiver that writes FILE_ID.DIZ holding `text` in its current directory.
  void StandInWritingDiz(std::string_view name, std::string_view text) const;
  // The installed `tool` alone among the stand-ins, for runs with {.system_programs = false}: a
  // stand-in of that name that runs the shell lines `before`, then the tool. With lines `after`,
  // the tool runs as a child and they follow its end; without, the stand-in becomes the tool.
  void OnlyOnPath(const std::string& tool, const std::string& before = "",
                  const std::string& after = "");

  // For a table whose cases each need programs of their own: true, noting the missing ones,
  // when one of `programs` is not on PATH, so that the case is left out. An empty name needs
  // nothing.
  bool CaseLacks(std::initializer_list<std::string> programs);
  // After such a table: why the test is to be skipped when every one of its `cases` was left
  // out; otherwise nothing, and the programs that were missing are noted.
  std::optional<std::string> AllCasesLeftOut(std::size_t cases);
  // A run killed outright leaves its private directory under TMPDIR: removes what is there, for
  // a test that killed runs on purpose, so that the check at the end holds for its other runs.
  void RemoveWhatKilledRunsLeft() const;
  // The names in the work directory.
  std::set<std::string> WorkFiles() const;

  // The console after the banner's three lines.
  static std::vector<std::string> Tail(const ProcessResult& result);
  static std::string LastLine(const ProcessResult& result);
  static std::string LastLine(const std::string& out);

  TempDir work_;
  TempDir bin_;
  TempDir tmp_;  // TMPDIR of every run

 private:
  ProcessOptions OptionsFor(const RunOptions& options) const;

  TempDir output_;
  std::set<std::string> missing_programs_;
  std::size_t cases_left_out_ = 0;
};

}  // namespace testing_support
