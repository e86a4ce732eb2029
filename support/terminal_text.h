// The one rule for what of an outside text (an upload's names and description, a path, an
// archiver's message) may reach a terminal: the sysop's, through standard error and the console,
// and the callers', through the listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

// `name` with every byte below 20h (TAB included) and 7Fh shown as "_": a CR LF in an uploaded
// name would end a line of the listing or of a log and start a forged one, an ESC would start a
// sequence. Bytes 80h-FFh are kept; the result is as long as `name`.
std::string ShownName(std::string_view name);

// A line for standard error, which reaches a terminal byte for byte: ShownName of the whole line,
// and each C1 control in its UTF-8 form (C2h followed by 80h-9Fh), which some UTF-8 terminals
// obey as ESC and a byte, shown as one "_".
std::string ErrorLineText(std::string_view line);

// A FILE_ID.DIZ line, or the /A: text, as a caller's terminal may receive it. A complete SGR
// sequence (ESC "[", only digits and ";", "m") is kept byte for byte and takes no column; a
// cursor-forward (ESC "[", digits, "C"; none or 0 meaning 1) is written as that many blanks, but
// none past the 80th column of the line. Every other escape sequence is removed whole: CSI (a
// quoted string among its parameters included), OSC (to BEL or ESC "\"), DCS, SOS, PM and APC
// (to ESC "\"; left open, to the end of the line) and ESC with one byte 20h-7Eh. An ESC that
// begins none of these, every other byte below 20h but TAB, and 7Fh are written as "_"; 80h-FFh
// are kept.
std::string ShownDescriptionLine(std::string_view line);

// The lines of one description text (the first lines of a FILE_ID.DIZ, or the /A: text) in code
// page 437. When the text is valid UTF-8, holds a character of more than one byte and every
// character but a byte-order mark at its start has a code-page-437 form, the lines are converted
// and the mark dropped (a line that held only the mark with it); otherwise they are returned as
// they are.
std::vector<std::string> InCodePage437(std::vector<std::string> lines);

// The UTF-8 byte-order mark, which may begin a text saved as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace support
