// How the run ends: with a status, or with the report of the run-time error that ended it. Built
// in support/posix/console/.
#pragma once

#include <functional>

#include "support/errors.h"

namespace support {

// The report of an error that ends the run: a fresh console line "Error N at pgm-ctr: P" (on
// standard error when standard output cannot be written), and on standard error one line with
// what failed and why.
void ReportRunTimeError(const RunTimeError& error);

// Closes all files, flushes the console, ends the children's guardian and ends the process with
// `status`; when the console could not be written, with the report of the write error and, in
// place of 0, status 1.
[[noreturn]] void EndRun(int status);

// Runs the program's `body` and ends the run with the status it returns. An exception it lets
// out ends the run as a run-time error (the report, status 1) once the stack has unwound, so
// that what the body held is cleaned up: a RunTimeError as it is, running out of memory as
// error 7, anything else as an internal error (51).
[[noreturn]] void RunToEnd(const std::function<int()>& body);

}  // namespace support
