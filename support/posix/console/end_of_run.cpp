// The end of the run: every file closed, the console flushed, the children's guardian ended, the
// exit status; and the program's body run so that whatever it throws ends the run that way.
#include "support/end_of_run.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "support/children.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/posix/console/console.h"

namespace support {

void EndRun(int status) {
  CloseAllFiles();
  if (!posix::FlushConsoleAtEnd() && status == 0) status = 1;
  EndChildPrograms();
  std::exit(status & 0xFF);
}

void RunToEnd(const std::function<int()>& body) {
  int status = 1;
  try {
    status = body();
  } catch (const RunTimeError& error) {
    ReportRunTimeError(error);
  } catch (const std::bad_alloc&) {
    ReportRunTimeError(RunTimeError(kOutOfMemory, Place::kRun, "out of memory"));
  } catch (const std::exception& error) {
    ReportRunTimeError(
        RunTimeError(kInternalError, Place::kRun, std::string("internal error: ") + error.what()));
  } catch (...) {
    ReportRunTimeError(RunTimeError(kInternalError, Place::kRun, "internal error"));
  }
  EndRun(status);
}

}  // namespace support
