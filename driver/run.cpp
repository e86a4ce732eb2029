// The steps of one run in their order, with every closing line and exit status.
#include "driver/run.h"

#include "driver/av_step.h"
#include "driver/child_programs.h"
#include "driver/command_line.h"
#include "driver/description.h"
#include "driver/run_state.h"
#include "driver/survey.h"
#include "support/file_utils.h"
#include "support/os.h"

namespace driver {

namespace {

int EndWithExitCode(int status) {
  support::ConsoleLine(status == 0 ? "Exit Code = 0" : "Exit Code = 1");
  return status;
}

int FailWith(std::string_view message) {
  support::ConsoleLine(message);
  support::ConsoleLine();
  return EndWithExitCode(1);
}

}  // namespace

int Run(const std::vector<std::string>& arguments) {
  RunState state;
  // Declared before every step that can fail, so that every way out removes it.
  WorkDirectory work;
  if (auto end = CommandLineStep(arguments, state)) return *end;

  support::EndIfSignalled();
  if (!SurveyPass(state)) {
    const std::string type = state.ExtensionText.substr(1);
    support::WarningLine("updesc: " + state.ArchivePath + " is not a " + type + " archive");
    return FailWith("Not a " + type + " archive!");
  }
  support::EndIfSignalled();
  AvStep(state, work);
  support::EndIfSignalled();
  support::ConsoleLine(state.DateLine);
  support::ConsoleLine(state.SizeLine);
  support::ConsoleLine();

  if (!state.DizFound) {
    support::ConsoleLine("No FILE_ID.DIZ found...");
  } else if (!ExtractDescription(state, work)) {
    return FailWith("Compression Error!");
  }
  support::EndIfSignalled();

  state.DescFileExisted = support::FileExists(state.DescFilePath);
  if (!state.DescFileExisted && !state.DizFound) return FailWith("No Description Found...");
  if (!state.WantAvLine && !state.WantDateLine && !state.WantSizeLine && !state.DizFound) {
    return EndWithExitCode(0);
  }
  WriteDescriptionFile(state);
  return EndWithExitCode(0);
}

}  // namespace driver
