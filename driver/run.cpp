// The steps of one run in their order, with every closing line and exit status.
#include "driver/run.h"

#include <optional>

#include "driver/area_listing.h"
#include "driver/authenticity_step.h"
#include "driver/child_programs.h"
#include "driver/command_line.h"
#include "driver/description.h"
#include "driver/help.h"
#include "driver/library_survey.h"
#include "driver/run_state.h"
#include "driver/survey.h"
#include "support/console.h"
#include "support/end_signals.h"
#include "support/errors.h"
#include "support/names.h"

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

// The archive is read before anything is written, so a missing one ends the run there; and
// the description file must not be the upload itself, which its entry would replace.
std::optional<int> RefuseNames(const RunState& state) {
  if (!support::Exists(state.ArchivePath)) {
    throw support::RunTimeError(support::kFileNotFound, support::Place::kOpenFile,
                                "cannot open the archive " + state.ArchivePath +
                                    ": No such file or directory");
  }
  if (!support::SameFile(state.DescFilePath, state.ArchivePath)) return std::nullopt;
  support::ConsoleLine("Description File is the Archive!");
  support::WarningLine("updesc: the description file " + state.DescFilePath +
                       " is the archive " + state.ArchivePath + " itself: nothing written");
  return 1;
}

}  // namespace

int Run(const std::vector<std::string>& arguments) {
  if (auto end = HelpStep(arguments)) return *end;
  if (AsksForListing(arguments)) return RunListing(arguments);
  RunState state;
  // Declared before every step that can fail, so that every way out removes it.
  WorkDirectory work;
  if (auto end = CommandLineStep(arguments, state)) return *end;
  if (auto end = RefuseNames(state)) return *end;

  support::EndIfSignalled();
  if (!SurveyStep(state)) return FailWith("Not " + ArchiveOfItsType(state) + "!");
  support::EndIfSignalled();
  AuthenticityStep(state, work);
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
  if (!state.WantAddText && !state.WantAvLine && !state.WantDateLine && !state.WantSizeLine &&
      !state.DizFound) {
    return EndWithExitCode(0);
  }
  // A console nobody reads any more ends the run here, before the file is touched, rather than
  // after it has been written.
  support::ConsoleFlush();
  WriteDescriptionFile(state);
  return EndWithExitCode(0);
}

}  // namespace driver
