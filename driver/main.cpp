// updesc: writes a board's file-listing entry for an uploaded archive.
#include <string>
#include <vector>

#include "driver/run.h"
#include "support/end_of_run.h"
#include "support/end_signals.h"

int main(int argc, char** argv) {
  support::CatchEndSignals();
  support::RunToEnd([&] { return driver::Run(std::vector<std::string>(argv + 1, argv + argc)); });
}
