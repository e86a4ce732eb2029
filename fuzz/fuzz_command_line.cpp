// The command-line step over arbitrary arguments (the input split at 00h bytes; one argument is
// a whole tail), console captured. It must not raise: every command line either ends the run
// with status 1 after the banner or leaves two names and an accepted type.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/type_table.h"
#include "driver/archive_types.h"
#include "driver/command_line.h"
#include "driver/run_state.h"
#include "fuzz/scratch.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/text.h"

namespace {

using fuzz::Require;

// Accepted types are the table's rows, or start at one of the dots of the old types' list and
// run on within it: ".ZI", ".ZIP.ARJ".
bool Accepted(std::string_view extension) {
  if (extension.empty()) return false;
  if (archive::ArchiveTypeNamed(extension) != nullptr) return true;
  const std::string_view known = driver::KnownExtensions();
  for (std::size_t at = 0; at < known.size(); at += 4) {
    if (known.substr(at).starts_with(extension)) return true;
  }
  return false;
}

bool IsName(const std::string& name) {
  return !name.empty() && name.find(' ') == std::string::npos;
}

// Arguments are split at 00h, which no argument can hold.
std::vector<std::string> ArgumentsOf(std::string_view input) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  for (std::size_t nul = input.find('\0'); nul != std::string_view::npos;
       nul = input.find('\0', at)) {
    arguments.emplace_back(input.substr(at, nul - at));
    at = nul + 1;
  }
  arguments.emplace_back(input.substr(at));
  return arguments;
}

void CheckGoesOn(const std::vector<std::string>& arguments, const driver::RunState& state) {
  if (arguments.size() == 1) {
    Require(IsName(state.ArchivePath) && IsName(state.DescFilePath),
            "a name of a tail empty or with blanks");
  } else {
    Require(state.ArchivePath == arguments[0] && state.DescFilePath == arguments[1],
            "a name that is not its argument whole");
  }
  Require(state.ArchiveName == support::UpperCase(state.ArchivePath) &&
              state.DescFileName == support::UpperCase(state.DescFilePath),
          "a name not the upper case of its path");
  Require(Accepted(state.ExtensionText), "a run going on with a refused type");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments =
      ArgumentsOf({reinterpret_cast<const char*>(data), size});
  driver::RunState state;
  std::string console;
  std::optional<int> ends;
  try {
    support::ConsoleCapture capture(console);
    ends = driver::CommandLineStep(arguments, state);
  } catch (const support::RunTimeError& error) {
    fuzz::Unexpected(error);
  }
  Require(console.starts_with("UPDESC " UPDESC_VERSION
                              " - DIZcription Extraction Utility for Vandrel 14.5a\n"),
          "no banner first");
  if (ends) {
    Require(*ends == 1, "an end here with a status other than 1");
  } else {
    CheckGoesOn(arguments, state);
  }
  Require(support::OpenFileCount() == 0, "a file left open by the command line");
  return 0;
}
