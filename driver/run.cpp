// The steps of one run in their order, with every closing line and exit status.
#include "driver/run.h"

#include "driver/area_listing.h"
#include "driver/child_programs.h"
#include "driver/description.h"
#include "driver/help.h"
#include "driver/run_state.h"
#include "driver/run_steps.h"
#include "support/console.h"
#include "support/names.h"

namespace driver {

namespace {

int EndWithExitCodeZero() {
  support::ConsoleLine("Exit Code = 0");
  return 0;
}

}  // namespace

int Run(const std::vector<std::string>& arguments) {
  if (auto end = HelpStep(arguments)) return *end;
  if (AsksForListing(arguments)) return RunListing(arguments);
  RunState state;
  // Declared before every step that can fail, so that every way out removes it.
  WorkDirectory work;
  if (UploadSteps(arguments, DescriptionFile::kChecked, state, work) != UploadEnd::kDescribed) {
    return 1;
  }

  state.DescFileExisted = support::FileExists(state.DescFilePath);
  if (!state.DescFileExisted && !state.DizFound) {
    CloseWithExitCodeOne("No Description Found...");
    return 1;
  }
  if (!state.WantAddText && !state.WantAvLine && !state.WantDateLine && !state.WantSizeLine &&
      !state.DizFound) {
    return EndWithExitCodeZero();
  }
  // A console nobody reads any more ends the run here, before the file is touched, rather than
  // after it has been written.
  support::ConsoleFlush();
  WriteDescriptionFile(state);
  if (state.DizFound) {
    if (auto notice = ListedNameNotice(state)) support::WarningLine(*notice);
  }
  return EndWithExitCodeZero();
}

}  // namespace driver
