// updesc: writes a board's file-listing entry for an uploaded archive.
#include <new>

#include "driver/run.h"
#include "support/errors.h"
#include "support/os.h"
#include "support/text.h"

int main(int argc, char** argv) {
  support::CatchEndSignals();
  int status = 1;
  try {
    status = driver::Run(support::CommandTail(argc, argv));
  } catch (const support::RunTimeError& error) {
    support::ReportRunTimeError(error);
  } catch (const std::bad_alloc&) {
    support::ReportRunTimeError(
        support::RunTimeError(support::kOutOfMemory, support::Place::kRun, "out of memory"));
  }
  support::EndRun(status);
}
