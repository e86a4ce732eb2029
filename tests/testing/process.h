// Runs the built updesc (or another program) as a process for end-to-end tests, to its end or
// in the background.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;       // standard output as bytes
  std::string err;       // standard error
  double seconds = 0;    // from the start until both streams closed and the process ended
};

struct ProcessOptions {
  std::filesystem::path directory;  // current directory of the child
  // PATH for the child; empty means the test's own PATH.
  std::string path;
  // Extra variables, NAME=value.
  std::vector<std::string> environment;
  int timeout_seconds = 120;
  // Standard output is a pipe whose reader has gone, as in `updesc ... | true`.
  bool stdout_reader_gone = false;
};

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options);

// A program started in the background in a process group of its own, its standard output and
// error in files; killed and waited for at the end if it is still running.
class BackgroundProcess {
 public:
  // Output goes to `output_prefix`.out and .err; the timeout of `options` is not used.
  BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const ProcessOptions& options, const std::filesystem::path& output_prefix);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  int pid() const { return pid_; }
  // Waits for the end, at most `seconds` (then kills it): the exit status, or minus the signal
  // that ended it.
  int Wait(int seconds);
  std::string Out() const;
  std::string Err() const;

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  int pid_ = -1;
  bool ended_ = false;
};

// This process as the subreaper of everything it starts, for as long as the object lives: a
// descendant whose parent ends becomes its child instead of init's, so that what a program
// leaves behind, running or a zombie, can be seen. Whatever is left is killed and reaped at the
// end.
class ChildSubreaper {
 public:
  ChildSubreaper();
  ~ChildSubreaper();
  ChildSubreaper(const ChildSubreaper&) = delete;
  ChildSubreaper& operator=(const ChildSubreaper&) = delete;

  // The children of this process as /proc lists them now, zombies included.
  std::vector<int> Children() const;
  // Reaps the zombies among them, and then the children still alive.
  std::vector<int> LiveChildren();
  // Kills and reaps every child.
  void EndChildren();
};

// True once /proc shows the process `pid` ended (gone, or a zombie) within `limit`.
bool ProcessEndsWithin(const std::string& pid, std::chrono::milliseconds limit);

// True once `condition` holds, looking every few milliseconds for at most `limit`.
bool HoldsWithin(std::chrono::milliseconds limit, const std::function<bool()>& condition);

// The built updesc binary.
std::string UpdescBinary();

ProcessResult RunUpdesc(const std::vector<std::string>& arguments, const ProcessOptions& options);

// The banner, usage and other lines of a console transcript split at "\n".
std::vector<std::string> Lines(const std::string& out);

}  // namespace testing_support
