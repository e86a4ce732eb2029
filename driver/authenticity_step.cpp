// The authenticity step of a ZIP run: the mark from the central-directory probe, and with "/AV"
// the serial from the verifier's test-mode report.
#include "driver/authenticity_step.h"

#include <string>
#include <vector>

#include "driver/archive_types.h"
#include "driver/child_programs.h"
#include "driver/listing.h"
#include "support/console.h"
#include "support/files.h"
#include "support/terminal_text.h"
#include "support/text.h"
#include "zipav/authenticity_tag.h"

namespace driver {

namespace {

constexpr std::string_view kTranscriptName = "AV.UPL";
constexpr std::string_view kVerifiedText = "Authentic files Verified!";

// The verification line: the serial in columns 31-37, further identification in 39-72.
constexpr int kSerialColumn = 31;
constexpr int kSerialWidth = 7;
constexpr int kIdentColumn = 39;
constexpr int kIdentWidth = 34;

bool CarriesMark(const std::string& archive_path) {
  const std::string tag = zipav::ZipAvTag(archive_path);
  return !tag.empty() && support::Int16FromBytes(tag) == zipav::kAvInfoTag;
}

// Runs the verifier's test mode with its report in the transcript; false when it is not
// installed. No other program is tried: none verifies, and Info-ZIP's unzip would test the
// whole archive for a report that shows the uploader's own comment and names.
bool RunVerification(const Archiver& verifier, const RunState& state, WorkDirectory& work) {
  const std::optional<std::string> archive =
      ArchiveArgument(state.ArchivePath, state.SurveyedFile, work);
  if (!archive) return false;
  const std::vector<Candidate> candidates = {
      {std::string(verifier.program), verifier.arguments(*archive, "")},
  };
  return RunFirstAvailable(candidates, kTranscriptName, work).has_value();
}

}  // namespace

std::string AvSerialFromTranscript(std::string_view transcript_name) {
  const support::OpenedFile transcript(support::FreeFileNumber(), transcript_name,
                                       support::FileMode::kInput, support::Links::kNoLinks);
  std::string serial;
  while (!support::AtEnd(transcript.number())) {
    const std::string line = support::ReadLine(transcript.number());
    if (support::FindFrom(1, line, kVerifiedText) == 0) continue;
    // The verifier's report may quote what the uploader wrote.
    serial = support::ShownName("#" + support::MidPart(line, kSerialColumn, kSerialWidth) +
                                support::MidPart(line, kIdentColumn, kIdentWidth));
  }
  return serial;
}

void AuthenticityStep(RunState& state, WorkDirectory& work) {
  const Extraction* extraction = ExtractionOf(state.ExtensionText);
  if (extraction == nullptr || extraction->verifier == nullptr) return;
  state.AvMarked = CarriesMark(state.ArchivePath);
  if (state.AvMarked) support::ConsoleWrite(DescriptionText(kAvMark));
  if (!state.WantAvLine || !state.AvMarked) {
    support::ConsoleLine();
    return;
  }
  if (RunVerification(*extraction->verifier, state, work)) {
    state.AvSerial = AvSerialFromTranscript(work.Path() + "/" + std::string(kTranscriptName));
  }
  support::ConsoleLine(": " + state.AvSerial);
  state.AvLine = AvLineText(state.AvSerial);
}

}  // namespace driver
