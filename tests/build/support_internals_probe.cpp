// Compiled with the include folders that archive/ builds with: support's service headers are
// found, and the POSIX layer behind them, private to support, is not.
#include "support/files.h"
#include "support/posix/system_calls.h"
