// updesc: writes a board's file-listing entry for an uploaded archive.
#include <string>
#include <vector>

#include "driver/run.h"
#include "support/end_of_run.h"
#include "support/end_signals.h"

namespace {

// Called by the loader before any library starts up: an end signal from then on waits for the
// handlers instead of ending the process outright.
[[gnu::used, gnu::section(".preinit_array")]] void (*const hold_end_signals)() =
    support::HoldEndSignals;

}  // namespace

int main(int argc, char** argv) {
  support::CatchEndSignals();
  support::RunToEnd([&] { return driver::Run(std::vector<std::string>(argv + 1, argv + argc)); });
}
