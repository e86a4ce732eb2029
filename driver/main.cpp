// updesc: writes a board's file-listing entry for an uploaded archive.
#include <new>
#include <string>
#include <vector>

#include "driver/run.h"
#include "support/errors.h"
#include "support/os.h"

int main(int argc, char** argv) {
  support::CatchEndSignals();
  int status = 1;
  try {
    status = driver::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const support::RunTimeError& error) {
    support::ReportRunTimeError(error);
  } catch (const std::bad_alloc&) {
    support::ReportRunTimeError(
        support::RunTimeError(support::kOutOfMemory, support::Place::kRun, "out of memory"));
  }
  support::EndRun(status);
}
