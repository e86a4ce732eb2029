// The authenticity step of a ZIP run: the mark from the central directory, and with "/AV" the
// serial from the verification transcript.
#pragma once

#include <string>
#include <string_view>

#include "driver/child_programs.h"
#include "driver/run_state.h"

namespace driver {

// For ExtensionText ".ZIP" only: prints exactly one console line and sets AvMarked, AvSerial
// and AvLine; the verifier, when there is one to run, works in `work`. Does nothing for any
// other extension.
void AuthenticityStep(RunState& state, WorkDirectory& work);

// "#" followed by columns 31-37 and 39-72 of the last transcript line that holds
// "Authentic files Verified!", shown by support::ShownName; empty when no line holds it.
std::string AvSerialFromTranscript(std::string_view transcript_name);

}  // namespace driver
