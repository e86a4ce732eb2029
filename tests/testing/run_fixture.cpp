#include "testing/run_fixture.h"

namespace testing_support {

namespace fs = std::filesystem;

ProcessResult UpdescRunTest::Run(const std::vector<std::string>& arguments,
                                 const RunOptions& options) {
  return RunIn(UpdescBinary(), arguments, options);
}

ProcessResult UpdescRunTest::RunIn(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const RunOptions& options) {
  ProcessOptions process;
  process.directory = work_.path();
  process.path = bin_.path().string() + (options.system_programs ? ":/usr/bin:/bin" : "");
  process.environment = options.environment;
  process.timeout_seconds = options.timeout_seconds;
  return RunProgram(program, arguments, process);
}

void UpdescRunTest::StandIn(std::string_view name, std::string_view body) const {
  WriteScript(bin_.path(), name, body);
}

std::set<std::string> UpdescRunTest::WorkFiles() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work_.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> UpdescRunTest::Tail(const ProcessResult& result) {
  const std::vector<std::string> lines = Lines(result.out);
  if (lines.size() < 3) return lines;
  return std::vector<std::string>(lines.begin() + 3, lines.end());
}

std::string UpdescRunTest::LastLine(const ProcessResult& result) {
  const std::vector<std::string> lines = Lines(result.out);
  return lines.empty() ? std::string() : lines.back();
}

}  // namespace testing_support
