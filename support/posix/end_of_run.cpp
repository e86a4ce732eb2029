// The end of the run: every file closed, the console flushed, the exit status.
#include <cstdlib>

#include "support/os.h"

namespace support {

void EndRun(int status) {
  CloseAllFiles();
  ConsoleFlush();
  std::exit(status & 0xFF);
}

}  // namespace support
