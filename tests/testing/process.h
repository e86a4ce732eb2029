// Runs the built updesc (or another program) as a process for end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;       // standard output as bytes
  std::string err;       // standard error
  double seconds = 0;    // from the start until both streams closed and the process ended
};

struct ProcessOptions {
  std::filesystem::path directory;  // current directory of the child
  // PATH for the child; empty means the test's own PATH.
  std::string path;
  // Extra variables, NAME=value.
  std::vector<std::string> environment;
  int timeout_seconds = 120;
};

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options);

// The built updesc binary.
std::string UpdescBinary();

ProcessResult RunUpdesc(const std::vector<std::string>& arguments, const ProcessOptions& options);

// The banner, usage and other lines of a console transcript split at "\n".
std::vector<std::string> Lines(const std::string& out);

}  // namespace testing_support
