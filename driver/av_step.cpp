// The authenticity step of a ZIP run: the mark from the central-directory probe, and with "/AV"
// the serial from the verifier's test-mode report.
#include "driver/av_step.h"

#include <string>
#include <vector>

#include "driver/child_programs.h"
#include "support/os.h"
#include "support/text.h"
#include "zipav/zip_av_tag.h"

namespace driver {

namespace {

constexpr int kTranscriptFile = 1;
constexpr std::string_view kTranscriptName = "AV.UPL";
constexpr std::string_view kVerifiedText = "Authentic files Verified!";
constexpr std::string_view kAvPrefix = "| -AV";
constexpr std::string_view kVerifier = "pkunzip";

// The verification line: the serial in columns 31-37, further identification in 39-72.
constexpr int kSerialColumn = 31;
constexpr int kSerialWidth = 7;
constexpr int kIdentColumn = 39;
constexpr int kIdentWidth = 34;

bool CarriesMark(const std::string& archive_path) {
  const std::string tag = zipav::ZipAvTag(archive_path);
  return !tag.empty() && support::Int16FromBytes(tag) == zipav::kAvInfoTag;
}

// Runs the test mode with its report in the transcript. True when the program that ran can
// verify: Info-ZIP's unzip never does, and its report shows the archive comment and member
// names, so a verification line in it would be the uploader's own text.
bool RunVerification(const std::string& archive_path) {
  ArchiveArgument archive(archive_path);
  // Info-ZIP's -T means something else; its test mode is -t.
  const std::vector<Candidate> candidates = {
      {std::string(kVerifier), {archive.path(), "-T"}},
      {"unzip", {"-t", archive.path()}},
  };
  return RunFirstAvailable(candidates, kTranscriptName) == 0;
}

}  // namespace

std::string AvSerialFromTranscript(std::string_view transcript_name) {
  const support::OpenedFile transcript(kTranscriptFile, transcript_name, support::FileMode::kInput);
  std::string serial;
  while (!support::AtEnd(kTranscriptFile)) {
    const std::string line = support::ReadLine(kTranscriptFile);
    if (support::FindFrom(1, line, kVerifiedText) == 0) continue;
    serial = "#" + support::MidPart(line, kSerialColumn, kSerialWidth) +
             support::MidPart(line, kIdentColumn, kIdentWidth);
  }
  return serial;
}

void AvStep(RunState& state) {
  if (state.ExtensionText != ".ZIP") return;
  state.AvMarked = CarriesMark(state.ArchivePath);
  if (state.AvMarked) support::ConsoleWrite(kAvPrefix);
  if (!state.WantAvLine || !state.AvMarked) {
    support::ConsoleLine();
    return;
  }
  // Only the verifier's report is read: Info-ZIP's holds no serial, and its LF-ended lines are
  // one line to ReadLine, too long for a text once the archive has a few hundred members.
  if (RunVerification(state.ArchivePath)) state.AvSerial = AvSerialFromTranscript(kTranscriptName);
  support::DeleteFiles(kTranscriptName);
  support::ConsoleLine(": " + state.AvSerial);
  state.AvLine = std::string(kAvPrefix) + ": " + support::TrimRight(state.AvSerial);
}

}  // namespace driver
