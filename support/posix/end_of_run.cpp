// The end of the run: every file closed, the console flushed, the children's guardian ended, the
// exit status.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "support/os.h"
#include "support/posix/console.h"

namespace support {

void EndRun(int status) {
  CloseAllFiles();
  if (!posix::FlushConsoleAtEnd()) status = 1;
  EndChildPrograms();
  std::exit(status & 0xFF);
}

}  // namespace support
