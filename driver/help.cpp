// The help of both modes, their options and exit statuses, and the version line.
#include "driver/help.h"

#include <array>
#include <string_view>

#include "support/console.h"

namespace driver {

namespace {

// The stated size has to follow the text: a 31st line without a larger size does not compile,
// while a size left too large compiles and adds empty lines at the end of the help.
constexpr std::array<std::string_view, 30> kHelpLines = {
    "Usage: updesc ARCHIVE DESCFILE [/A:text] [/AV] [/D] [/U]",
    "       updesc --listing LISTFILE [--update] [--verbose] [--jobs N]",
    "              [--date=upload|file] [/D] [/U] [/AV] [/A:text] FILE...",
    "       updesc --help | --version",
    "",
    "Writes the file-listing entry of an uploaded archive (ZIP, ARJ, LZH, ARC, PAK,",
    "ZOO, 7Z, RAR, TAR, TGZ, TBZ, TXZ, TAZ) into DESCFILE: with a FILE_ID.DIZ the",
    "entry replaces DESCFILE; without one the option lines go at the end of DESCFILE.",
    "With --listing, appends one entry per FILE to LISTFILE (-: standard output) in",
    "one change at the end, and names each FILE that lacks its whole entry; folders",
    "and LISTFILE itself are skipped.",
    "",
    "Options (after the names; each in upper or in lower case):",
    "  /D              add the member count and the newest and oldest member date",
    "  /U              add the total uncompressed size",
    "  /AV             add the ZIP authenticity serial (read by pkunzip)",
    "  /A:text         add a line of text; it takes the rest of the options",
    "  --update        with --listing: each FILE's entry in place of its old one",
    "  --verbose       with --listing: a line on what each FILE held and took",
    "  --jobs N        with --listing: N files at a time (default: the CPUs)",
    "  --date=upload   with --listing: today's date in the header lines (default)",
    "  --date=file     with --listing: each file's modification date",
    "",
    "Exit status:",
    "  0  the entry is written, or left as it was when there is nothing to add;",
    "     with --listing, every FILE got its whole entry",
    "  1  usage, a refused archive type, no description, an extraction or run-time",
    "     error; with --listing, a FILE without its whole entry",
    "  2  with --listing, nothing written: arguments, LISTFILE, an end signal",
    "Called with no arguments, -h or /?, updesc shows the DOS usage text.",
};

}  // namespace

// Run asks this first, before it looks for a listing or sets up any state, and ends with the
// status held here; an empty result lets the run go on.
std::optional<int> HelpStep(const std::vector<std::string>& arguments) {
  // Also keeps arguments[0] from being read when there are no arguments. "--help" with a second
  // argument is passed on like any other command line.
  if (arguments.size() != 1) return std::nullopt;
  // Compared exactly, so "--VERSION" is not taken here.
  if (arguments[0] == "--version") {
    // UPDESC_VERSION must be a string literal, since it is joined to the text before it at compile
    // time.
    support::ConsoleLine("updesc " UPDESC_VERSION);
  } else if (arguments[0] == "--help") {
    for (std::string_view line : kHelpLines) support::ConsoleLine(line);
  } else {
    // A single "-h" or "/?" comes this way too.
    return std::nullopt;
  }
  // A held 0 still counts as a result: Run tests whether there is a value, not what it is, so the
  // run ends here with success.
  return 0;
}

}  // namespace driver
