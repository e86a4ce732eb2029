// The standard error of a child: a pipe that the run reads while it waits, each line written to
// the run's own standard error through the rule for it, since archivers quote the names that
// uploaders chose. Included by support/posix/*.cpp only.
#pragma once

#include <string>

namespace support::posix {

class ChildErrors {
 public:
  // A new pipe, its end for reading not blocking; raises when none can be made.
  ChildErrors();
  // Closes what is still open; what was read but not yet written is dropped.
  ~ChildErrors();
  ChildErrors(const ChildErrors&) = delete;
  ChildErrors& operator=(const ChildErrors&) = delete;

  // The end the child writes to, until CloseWriteEnd; -1 after.
  int WriteEnd() const { return write_end_; }
  void CloseWriteEnd();
  // The end to wait on for reading; -1 once the stream has ended.
  int ReadEnd() const { return read_end_; }

  // Reads what the pipe holds now and writes each complete line as a WarningLine; at the end of
  // the stream, a last line without a line end too.
  void TakeWhatIsThere();
  // Once the child and whatever it started have ended: the rest, without waiting for an end of
  // the stream that something left behind might hold back.
  void Finish();

 private:
  void WriteLines(bool all);

  int read_end_ = -1;
  int write_end_ = -1;
  std::string pending_;  // read, not yet written
};

}  // namespace support::posix
