#include "testing/run_fixture.h"

#include <algorithm>
#include <iostream>

#include "testing/archives.h"
#include "testing/zip_image.h"

namespace testing_support {

namespace fs = std::filesystem;

// Filled during static initialization, so static initializers in other source files must not rely
// on it.
const std::string kDizZip = ZipWithDiz("Packed description\r\n");

void UpdescRunTest::TearDown() {
  EXPECT_EQ(NamesIn(tmp_.path()), std::set<std::string>()) << "left in the temporary directory";
}

ProcessOptions UpdescRunTest::OptionsFor(const RunOptions& options) const {
  ProcessOptions process;
  process.directory = work_.path();
  process.path = options.path.value_or(bin_.path().string() +
                                       (options.system_programs ? ":/usr/bin:/bin" : ""));
  process.environment = options.environment;
  const bool own_tmpdir =
      std::any_of(options.environment.begin(), options.environment.end(),
                  [](const std::string& v) { return v.starts_with("TMPDIR="); });
  if (!own_tmpdir) process.environment.push_back("TMPDIR=" + tmp_.path().string());
  process.timeout_seconds = options.timeout_seconds;
  return process;
}

ProcessResult UpdescRunTest::Run(const std::vector<std::string>& arguments,
                                 const RunOptions& options) {
  return RunIn(UpdescBinary(), arguments, options);
}

ProcessResult UpdescRunTest::RunIn(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const RunOptions& options) {
  return RunProgram(program, arguments, OptionsFor(options));
}

std::unique_ptr<BackgroundProcess> UpdescRunTest::Start(const std::vector<std::string>& arguments,
                                                        const std::string& output_name,
                                                        const RunOptions& options) {
  // The output folder is separate from the work directory, so these files do not show up in
  // WorkFiles. Destroying the returned object kills a run that is still going.
  return std::make_unique<BackgroundProcess>(UpdescBinary(), arguments, OptionsFor(options),
                                             output_ / output_name);
}

void UpdescRunTest::StandIn(std::string_view name, std::string_view body) const {
  WriteScript(bin_.path(), name, body);
}

void UpdescRunTest::StandInWritingDiz(std::string_view name, std::string_view text) const {
  // The text travels in a file beside the script, so it needs no shell quoting. The script finds
  // cp through the run's PATH, which therefore has to offer it.
  const fs::path source = bin_ / (std::string(name) + ".diz");
  WriteFile(source, text);
  StandIn(name, "cp '" + source.string() + "' FILE_ID.DIZ\n");
}

void UpdescRunTest::OnlyOnPath(const std::string& tool, const std::string& before,
                               const std::string& after) {
  for (const auto& entry : fs::directory_iterator(bin_.path())) fs::remove_all(entry);
  // The tool is called by the path ProgramPath gives, since its bare name would find this script
  // again. `before` is joined directly in front, so it must end with a newline.
  const std::string run = "'" + ProgramPath(tool) + "' \"$@\"\n";
  StandIn(tool, before + (after.empty() ? "exec " + run : run + after));
}

bool UpdescRunTest::CaseLacks(std::initializer_list<std::string> programs) {
  bool lacks = false;
  for (const std::string& program : programs) {
    // The loop goes on after the first missing program so that the note can name them all; the
    // case still counts once.
    if (program.empty() || ToolInstalled(program)) continue;
    missing_programs_.insert(program);
    lacks = true;
  }
  if (lacks) ++cases_left_out_;
  return lacks;
}

std::optional<std::string> UpdescRunTest::AllCasesLeftOut(std::size_t cases) {
  if (missing_programs_.empty()) return std::nullopt;
  std::string names;
  for (const std::string& program : missing_programs_) {
    names += (names.empty() ? "" : ", ") + program;
  }
  const std::string note = std::to_string(cases_left_out_) + " of " + std::to_string(cases) +
                           " cases left out, not installed: " + names +
                           " (scripts/install-deps.sh test installs them)";
  // With 2 of 5 cases left out, the note is recorded and printed and the test goes on. With 5 of
  // 5, it is returned for the test body to skip with.
  if (cases_left_out_ == cases) return note;
  RecordProperty("cases_left_out", note);
  std::cout << note << "\n";
  return std::nullopt;
}

void UpdescRunTest::RemoveWhatKilledRunsLeft() const {
  for (const auto& left : fs::directory_iterator(tmp_.path())) fs::remove_all(left);
}

std::set<std::string> UpdescRunTest::WorkFiles() const { return NamesIn(work_.path()); }

std::vector<std::string> UpdescRunTest::Tail(const ProcessResult& result) {
  const std::vector<std::string> lines = Lines(result.out);
  // Output shorter than the banner comes back whole, so a failed comparison shows it; exactly
  // three lines give an empty result.
  if (lines.size() < 3) return lines;
  return std::vector<std::string>(lines.begin() + 3, lines.end());
}

std::string UpdescRunTest::LastLine(const ProcessResult& result) { return LastLine(result.out); }

std::string UpdescRunTest::LastLine(const std::string& out) {
  const std::vector<std::string> lines = Lines(out);
  return lines.empty() ? std::string() : lines.back();
}

}  // namespace testing_support
