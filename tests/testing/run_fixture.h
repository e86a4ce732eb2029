// One fixture for running the built updesc as a board does: a fresh work directory, a folder of
// stand-in programs first on PATH, and the console taken apart into lines.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"

namespace testing_support {

struct RunOptions {
  // The system's /usr/bin and /bin after the stand-ins; without them PATH holds only those.
  bool system_programs = true;
  std::vector<std::string> environment;  // NAME=value
  int timeout_seconds = 60;
};

class UpdescRunTest : public ::testing::Test {
 protected:
  // Runs updesc with `arguments` in the work directory.
  ProcessResult Run(const std::vector<std::string>& arguments, const RunOptions& options = {});
  // Runs another program the same way.
  ProcessResult RunIn(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});
  // A stand-in program: a sh script of that name in the stand-ins' folder.
  void StandIn(std::string_view name, std::string_view body) const;
  // The names in the work directory.
  std::set<std::string> WorkFiles() const;

  // The console after the banner's three lines.
  static std::vector<std::string> Tail(const ProcessResult& result);
  static std::string LastLine(const ProcessResult& result);

  TempDir work_;
  TempDir bin_;
};

}  // namespace testing_support
