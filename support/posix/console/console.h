// What the end of the run needs of the console. Included by support/posix/console/ only.
#pragma once

namespace support::posix {

// Flushes the console for the end of the run. False when standard output could not be written
// at some point of the run; the write error has then been reported.
bool FlushConsoleAtEnd();

}  // namespace support::posix
