// The console (standard output, code page 437 shown as UTF-8) and the sysop's lines on standard
// error. Built in support/posix/console/.
#pragma once

#include <string>
#include <string_view>

namespace support {

// Code-page-437 text shown on standard output as UTF-8 (support::ShownName of it), flushed when
// much is pending. Once standard output cannot be written (a pipe nobody reads, a full disk; a
// closed one only loses the text), the text is dropped and ConsoleFlush raises the write error.
void ConsoleWrite(std::string_view text);
void ConsoleLine(std::string_view text = {});
void ConsoleFlush();

// `bytes` on standard output as they are, after the console's text: a listing in code page 437,
// not shown as UTF-8. Raises the write error as ConsoleFlush does.
void WriteOutput(std::string_view bytes);

// While alive, console output goes into `sink` (as code page 437) instead of standard output.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(std::string& sink);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
};

// One line on standard error (for the sysop; not part of the console transcript), as
// support::ErrorLineText shows it.
void WarningLine(std::string_view text);

// Standard error is a terminal, where progress may be shown in place.
bool ErrorsOnTerminal();
// `text` on standard error in place of the progress line before (a terminal's; no line end).
void ProgressLine(std::string_view text);

// While alive, standard error (this process's and its children's) goes nowhere: the runs of a
// listing say what went wrong through their results instead.
class ErrorsHeldBack {
 public:
  ErrorsHeldBack();
  ~ErrorsHeldBack();
  ErrorsHeldBack(const ErrorsHeldBack&) = delete;
  ErrorsHeldBack& operator=(const ErrorsHeldBack&) = delete;

 private:
  int saved_ = -1;
};

// While alive, what this process writes on standard error (its children's lines included, which
// it passes on) goes into a file, unnamed, that is made in `directory` (a private one), and is
// added to `kept` when the object ends. Where no such file can be made, standard error stays as
// it is and nothing is added.
class ErrorsKept {
 public:
  ErrorsKept(std::string& kept, std::string_view directory);
  ~ErrorsKept();
  ErrorsKept(const ErrorsKept&) = delete;
  ErrorsKept& operator=(const ErrorsKept&) = delete;

 private:
  std::string& kept_;
  int file_ = -1;
  int saved_ = -1;
};

}  // namespace support
