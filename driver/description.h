// FILE_ID.DIZ out of the archive, and the description file the board lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/child_programs.h"
#include "driver/run_state.h"

namespace driver {

// Has the archiver extract the member into `work` and reads it into DescriptionLines. False when
// no regular file FILE_ID.DIZ, in any spelling, stands there afterwards.
bool ExtractDescription(RunState& state, WorkDirectory& work);

// Reads the first 30 non-empty lines of `name` behind "| " into DescriptionLines.
void ReadDescriptionLines(std::string_view name, RunState& state);

// The header line: HeaderFields of the archive's name (its last component, control characters
// shown as "_"), `size` and `today_text` (MM-DD-YYYY), then the first line's text.
std::string HeaderLine(const RunState& state, std::optional<std::int64_t> size,
                       std::string_view today_text);

// The entry a run writes into an absent description file: the header line dated `date_text`
// (MM-DD-YYYY), the FILE_ID.DIZ lines read and the optional lines. Without a FILE_ID.DIZ read
// it is the header line without text and the optional lines.
std::string EntryText(const RunState& state, std::string_view date_text);

// Replaces the description file: with the entry and the optional lines when FILE_ID.DIZ was
// read, else with its own content and the optional lines appended.
void WriteDescriptionFile(RunState& state);

}  // namespace driver
