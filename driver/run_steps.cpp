// The steps of one upload in their order, up to the writing of its description file.
#include "driver/run_steps.h"

#include <string_view>

#include "driver/authenticity_step.h"
#include "driver/command_line.h"
#include "driver/description.h"
#include "driver/library_survey.h"
#include "driver/listing.h"
#include "driver/survey.h"
#include "support/errors.h"
#include "support/name_rules.h"
#include "support/console.h"
#include "support/end_signals.h"
#include "support/names.h"

namespace driver {

void CloseWithExitCodeOne(std::string_view message) {
  support::ConsoleLine(message);
  support::ConsoleLine();
  support::ConsoleLine("Exit Code = 1");
}

namespace {

// The archive is read before anything is written, so a missing one ends the run there; and
// the description file must not be the upload itself, which its entry would replace.
bool NamesRefused(const RunState& state) {
  if (!support::Exists(state.ArchivePath)) {
    throw support::RunTimeError(support::kFileNotFound, support::Place::kOpenFile,
                                "cannot open the archive " + state.ArchivePath +
                                    ": No such file or directory");
  }
  if (!support::SameFile(state.DescFilePath, state.ArchivePath)) return false;
  support::ConsoleLine("Description File is the Archive!");
  support::WarningLine("updesc: the description file " + state.DescFilePath +
                       " is the archive " + state.ArchivePath + " itself: nothing written");
  return true;
}

}  // namespace

UploadEnd UploadSteps(const std::vector<std::string>& arguments, DescriptionFile description,
                      RunState& state, WorkDirectory& work) {
  if (CommandLineStep(arguments, state)) return UploadEnd::kRefused;
  if (description == DescriptionFile::kChecked && NamesRefused(state)) return UploadEnd::kRefused;

  support::EndIfSignalled();
  // Held before the survey opens it, so that the archivers can be handed the very file it read.
  work.HoldArchive(state.ArchivePath);
  if (!SurveyStep(state)) {
    CloseWithExitCodeOne("Not " + ArchiveOfItsType(state) + "!");
    return UploadEnd::kNotOfItsType;
  }
  support::EndIfSignalled();
  AuthenticityStep(state, work);
  support::EndIfSignalled();
  support::ConsoleLine(state.DateLine);
  support::ConsoleLine(state.SizeLine);
  support::ConsoleLine();

  if (!state.DizFound) {
    support::ConsoleLine("No FILE_ID.DIZ found...");
  } else if (!ExtractDescription(state, work)) {
    CloseWithExitCodeOne("Compression Error!");
    return UploadEnd::kNotExtracted;
  }
  support::EndIfSignalled();
  return UploadEnd::kDescribed;
}

std::optional<std::string> ListedNameNotice(const RunState& state) {
  const std::string listed = ListedName(ShownArchiveName(state));
  const bool cut = listed != ArchiveFileName(state.ArchivePath);
  if (!cut && listed.find(' ') == std::string::npos) return std::nullopt;
  const std::string path = support::SeparatedName(state.ArchivePath);
  return "updesc: " + std::string(support::LastComponent(path)) + " is listed as " + listed +
         ": boards that " +
         (cut ? "look the file up by that name" : "read the name up to a blank") +
         " will not find it";
}

}  // namespace driver
