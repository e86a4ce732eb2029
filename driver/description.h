// FILE_ID.DIZ out of the archive, and the description file the board lists.
#pragma once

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

// The header line: name cut to 14 (control characters shown as "_"), size in 7 (a wider size
// ends in column 21 where the name leaves a blank, never behind a "%"), two blanks, MM-DD-YY, a
// blank, the first line. `size_text` is FileSizeText's.
std::string HeaderLine(const RunState& state, std::string_view size_text,
                       std::string_view today_text);

// The entry a run writes into an absent description file: the header line dated `date_text`
// (MM-DD-YYYY), the FILE_ID.DIZ lines read and the optional lines. Without a FILE_ID.DIZ read
// it is the header line without text and the optional lines.
std::string EntryText(const RunState& state, std::string_view date_text);

// Replaces the description file: with the entry and the optional lines when FILE_ID.DIZ was
// read, else with its own content and the optional lines appended.
void WriteDescriptionFile(RunState& state);

}  // namespace driver
