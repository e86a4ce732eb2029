// Prints the settings of updesc's archivers that the bench scripts hold the peers to, from their
// one home, driver/child_programs.h: the variables withheld (one line, separated by blanks), then
// the time limit in seconds. bench/program_settings.sh builds and runs it.
#include <cstdio>
#include <string_view>

#include "driver/child_programs.h"

int main() {
  const char* gap = "";
  for (const std::string_view name : driver::kWithheldVariables) {
    std::printf("%s%.*s", gap, static_cast<int>(name.size()), name.data());
    gap = " ";
  }
  std::printf("\n%d\n", driver::kArchiverTimeLimit);
  return 0;
}
