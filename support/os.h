// What the program needs from the operating system: numbered files, DOS-style names on a
// POSIX file system, directory search, deletion, child programs, the console and the end of the
// run. Only support/posix/ talks to the system (but for libarchive's reads of a 7Z, RAR or TAR,
// in archive/); failures raise RunTimeError with DOS numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support {

// ---- Names ----------------------------------------------------------------------------------

// The path on the file system for a name: each component that does not exist as spelled is
// matched case-insensitively in its directory (an exact match wins). The name is read as given
// first; only when that names nothing is "\" taken as the DOS separator. A component that
// matches nothing keeps the caller's spelling, so new files are made with it.
std::string HostPath(std::string_view name);

// `name` as the file system reads it, before any case is matched: "\" is the DOS separator,
// written "/", only where the name as given names nothing.
std::string SeparatedName(std::string_view name);

// Attribute masks of the directory search.
inline constexpr int kOrdinaryFiles = 0x00;
inline constexpr int kWithDirectories = 0x10;

// Name (no path) of the first entry matching `pattern` ("*" and "?" in the last component),
// empty when none; regular files only, or also directories with kWithDirectories. The pattern is
// read as given first, then with "\" as the separator. Raises 76 when the directory part does
// not exist.
std::string FindFirstName(std::string_view pattern, int attribute);

// Whether FindFirstName would find a name, and the same errors; a name that stands as given is
// found without reading its directory, which on a board may hold thousands of uploads.
bool NameFound(std::string_view pattern, int attribute);

// True when `name` (wildcards allowed in its last component) matches a file or a directory.
// Never fails: every error of the search is "no".
bool FileExists(std::string_view name);

// Deletes every regular file matching `pattern`. Raises 5 for an empty pattern, 53 when nothing
// matches, 75 when a file cannot be deleted.
void DeleteFiles(std::string_view pattern);

enum class EntryKind { kMissing, kRegular, kDirectory, kSymbolicLink, kOther };

// What stands at `name` itself, links not followed.
EntryKind KindOf(std::string_view name);

// What `name` leads to once its links are followed: kMissing also for a dangling link, never
// kSymbolicLink.
EntryKind TargetKindOf(std::string_view name);

// Whether `name` names anything once its links are followed (a dangling link names nothing);
// "*" and "?" are characters of the name here, not wildcards.
bool Exists(std::string_view name);

// Whether `a` and `b` name one file once their links are followed: the same device and inode,
// however each is spelled. False when either names nothing.
bool SameFile(std::string_view a, std::string_view b);

// Removes the entry at `name` (a link itself, never its target); missing is not an error, and a
// directory is removed only when it is empty (else left as it is). Raises 75 when refused.
void RemoveEntry(std::string_view name);

// ---- Numbered files -------------------------------------------------------------------------

enum class FileMode { kInput, kOutput, kAppend, kBinary };

// The lowest file number from 1 up that is not open.
int FreeFileNumber();

// Input: must exist (53). Output: created or emptied. Append: created if missing, writing starts
// at the end or at the first 1Ah among the last 256 bytes (no line end is added; ReplaceFile
// adds one). Binary: created empty if missing, opened read-write, else write-only, else
// read-only. Raises 64 for an empty name or a name with "*" or "?" that names no existing entry,
// 55 when `number` is open, and the system's refusal otherwise.
// With kNoLinks, a symbolic link at `name` is refused (75) instead of followed.
enum class Links { kFollow, kNoLinks };
void OpenFile(int number, std::string_view name, FileMode mode, Links links = Links::kFollow);

// An output or append file ends at the last byte written. A number not open is ignored.
void CloseFile(int number);
void CloseAllFiles();
int OpenFileCount();

// A numbered file opened by OpenFile for as long as the object lives, closed on every way out.
class OpenedFile {
 public:
  OpenedFile(int number, std::string_view name, FileMode mode, Links links = Links::kFollow)
      : number_(number) {
    OpenFile(number, name, mode, links);
  }
  ~OpenedFile() { CloseFile(number_); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  int number() const { return number_; }

 private:
  int number_;
};

// Writes the bytes as they are (no line end). Raises 54 for an input or binary file, 52 when
// not open, 61 when the disk is full (an append leaves the file as it was then).
void WriteText(int number, std::string_view text);
// `text` followed by CR LF.
void WriteLine(int number, std::string_view text);

// Where a line ends: at a CR (then one LF after it is part of the line end, and a lone LF is
// data), or also at a lone LF, as in text made on Unix.
enum class LineEnds { kCr, kCrOrLf };

// Bytes up to a CR; the CR and one LF after it are consumed. A lone LF is data, or with kCrOrLf a
// line end that is consumed; 1Ah or the end of the data ends the line without being consumed.
// Raises 62 with nothing left, 15 past kMaxTextLength, 54 for a file not open for input, 52 when
// not open.
std::string ReadLine(int number, LineEnds ends = LineEnds::kCr);

// Input files: no byte left, or the next byte is 1Ah. Binary files: the latest ReadBytes came
// back short. Raises 54 for output or append files, 52 when not open.
bool AtEnd(int number);

// The file's length in bytes, however large.
std::int64_t FileLength(int number);

// The length in bytes of the file FileExists finds at `name`, absent when it finds none. Opens
// and closes it on the lowest free number; raises as OpenFile does (a directory: 75).
std::optional<std::int64_t> FileSize(std::string_view name);

// Binary files: the 1-based position of the next byte to read. SeekTo below 1 raises 63; a
// position past the end is allowed, and reading there gives no bytes.
void SeekTo(int number, std::int64_t position);
std::int64_t Position(int number);

// Binary files: up to `count` bytes from the position, fewer (possibly none) near the end, which
// sets the end flag. Raises 54 for other modes, 52 when not open.
std::string ReadBytes(int number, int count);
// ReadBytes into `bytes`, reusing its storage: the walk reads a header this way at every step.
void ReadBytesInto(int number, int count, std::string& bytes);

// ---- Child programs -------------------------------------------------------------------------

// What a child is held to; the caller decides every value.
struct ChildLimits {
  std::int64_t max_file_bytes = 0;  // the largest file it may write
  int max_seconds = 0;              // how long it may run before it is ended
  std::span<const std::string_view> withheld_variables;  // not in its environment
};

// The full path of an executable `program` found on PATH, if any. Only absolute PATH entries
// are searched: an empty, "." or relative one would mean the directory of the uploads. A
// program that belongs to a user other than root and this one, or that users other than its
// owner may write, is skipped with a line on standard error, and so is one in such a
// directory (unless it is sticky, as /tmp is, which keeps them from replacing the program).
std::optional<std::string> FindProgram(std::string_view program);

enum class RunOutcome { kNotFound, kStarted };

// Starts `program` (looked up on PATH) directly with `arguments`, never through a shell: standard
// input from /dev/null, a new session without a controlling terminal, the environment without
// the variables `limits` withholds, standard output discarded or written to `stdout_file` (created
// fresh: an existing file or link of that name is removed first, never followed), standard error
// passed through, the current directory `working_directory` when one is given, files limited and
// time limited by `limits`. Waits; the exit code is not read. When it ends, whatever it started
// is killed, in its session or out of it, and so is everything it started should this process
// be killed. kNotFound when no such program is on PATH (then `stdout_file` is not touched). An
// end signal (CatchEndSignals) during the wait kills the child and what it started and raises
// kInterrupted.
RunOutcome RunCommand(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view stdout_file, const ChildLimits& limits,
                      std::string_view working_directory = {});

// Creates a fresh empty `name` (an existing file or link removed first, never followed).
void CreateFreshFile(std::string_view name);

// A new directory only this user can enter (mode 0700), under TMPDIR or else /tmp. Should this
// process be killed, it is removed all the same. Raises, with the reason, when it cannot be made.
std::string MakePrivateDirectory();
// Removes a directory made by MakePrivateDirectory with everything in it, directories a child
// made included; links are removed, never followed. A missing directory is not an error; what
// cannot be removed is left and the first failure raised.
void RemovePrivateDirectory(std::string_view directory);
// Ends what watches over the children and the private directories: whatever they left running
// is killed, and a private directory not yet removed is removed before the call returns. EndRun
// calls it; the next RunCommand or MakePrivateDirectory starts over, with the system calls then
// in use.
void EndChildPrograms();

// Creates a symbolic link at `link` pointing to `target`.
void MakeSymbolicLink(std::string_view target, std::string_view link);
// `name` as an absolute path (not resolving links).
std::string AbsolutePath(std::string_view name);

// ---- Work spread over processes ------------------------------------------------------------

// A task's result travels as bytes; longer ones count as lost.
inline constexpr std::size_t kMaxWorkerResult = std::size_t{1} << 30;
using WorkerTask = std::function<std::string(std::size_t index)>;
using WorkerResult = std::function<void(std::size_t index, std::string&& result)>;

// The CPUs this process may run on, at least 1.
int ProcessorCount();

// Runs `task(i)` for every i below `count`, in up to `jobs` worker processes at once (in this
// process when `jobs` is 1), and hands each result to `take` here, in order of i. A worker that
// ends without a result gives `lost` for its task. An end signal stops the workers and raises
// kInterrupted; a task that raises ends its worker.
void RunInWorkers(std::size_t count, int jobs, const WorkerTask& task, const WorkerResult& take,
                  std::string_view lost);

// ---- Replacing a file -----------------------------------------------------------------------

// Where an append to a file holding `bytes` starts: at the first 1Ah among its last 256 bytes,
// else at its end.
std::size_t AppendStart(std::string_view bytes);

enum class Replacement { kWhole, kAppend };

// Gives `name` the content `bytes` (kWhole) or its own bytes up to AppendStart followed by
// `bytes` (kAppend), through a new file in the same directory that is flushed to the disk and
// renamed over the old one: a crash, a kill or a full disk at any moment leaves the old content
// or the new one. An append starts on a line of its own: CR LF goes first when the kept bytes
// end inside a line. The old file's permission bits and, where allowed, its owner and group are
// kept; a new file gets 0666 less the umask and appears whole, never in place of one that
// another run made meanwhile (that one is then changed instead). Links are followed by the
// kernel, under its rules (fs.protected_symlinks), and the file it opened is replaced at its
// final target. Each change of a regular file holds the file's exclusive flock (as `flock FILE
// command` takes it) from its read to its rename, and is made again on the new file when another
// run renamed one there meanwhile; an end signal stops the wait. A file the run may not write is
// left as it is and raises the system's refusal, as opening it for writing would. A file whose
// directory takes no new file beside it, or that can be written but not read for an append, is
// rewritten in place, its room reserved first, so that a full disk leaves it as it was (a kill
// during the write does not). A FIFO or a device is written as a stream, with nothing read back.
// kAppend with no `bytes` changes nothing. An end signal before the rename raises kInterrupted
// and leaves the old file.
void ReplaceFile(std::string_view name, std::string_view bytes, Replacement how);

// The new content of a file made from its bytes (empty for a missing file, a FIFO or a device).
using Revision = std::function<std::string(std::string_view old)>;

// ReplaceFile with the content that `revise` makes of the file's bytes as read under its lock
// (again, should another run have renamed a new file there meanwhile). A content equal to the
// old bytes leaves the file untouched; what `revise` raises leaves it as it was and is raised.
// A file that can be written but not read raises the system's refusal (75).
void ReviseFile(std::string_view name, const Revision& revise);

// ---- Signals that end the run ---------------------------------------------------------------

// From now on SIGTERM, SIGINT and SIGHUP only note that the run is to end (a second one changes
// nothing): child waits wake at once, and EndIfSignalled raises. They are unblocked; one the
// caller ignores stays ignored, and so it is for the children. SIGPIPE and SIGXFSZ are ignored,
// so that a write to a pipe nobody reads, or past the file-size limit, fails as a write does.
void CatchEndSignals();
// The first end signal caught, 0 while there is none.
int EndSignal();
// Raises kInterrupted once an end signal has been caught.
void EndIfSignalled();

// ---- Console and the end of the run ---------------------------------------------------------

// Code-page-437 text shown on standard output as UTF-8, flushed when much is pending. Once
// standard output cannot be written (a pipe nobody reads, a full disk; a closed one only loses
// the text), the text is dropped and ConsoleFlush raises the write error.
void ConsoleWrite(std::string_view text);
void ConsoleLine(std::string_view text = {});
void ConsoleFlush();

// While alive, console output goes into `sink` (as code page 437) instead of standard output.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(std::string& sink);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
};

// The report of an error that ends the run: a fresh console line "Error N at pgm-ctr: P" (on
// standard error when standard output cannot be written), and on standard error one line with
// what failed and why.
void ReportRunTimeError(const RunTimeError& error);

// Closes all files, flushes the console, ends the children's guardian and ends the process with
// `status`; with 1 and the report of the write error when the console could not be written.
[[noreturn]] void EndRun(int status);

// Runs the program's `body` and ends the run with the status it returns. An exception it lets
// out ends the run as a run-time error (the report, status 1) once the stack has unwound, so
// that what the body held is cleaned up: a RunTimeError as it is, running out of memory as
// error 7, anything else as an internal error (51).
[[noreturn]] void RunToEnd(const std::function<int()>& body);

// One line on standard error (for the sysop; not part of the console transcript).
void WarningLine(std::string_view text);

// Standard error is a terminal, where progress may be shown in place.
bool ErrorsOnTerminal();
// `text` on standard error in place of the progress line before (a terminal's; no line end).
void ProgressLine(std::string_view text);

// While alive, standard error (this process's and its children's) goes nowhere: the runs of a
// listing say what went wrong through their results instead. A child's goes where the guardian
// of the children had its own when it started.
class ErrorsHeldBack {
 public:
  ErrorsHeldBack();
  ~ErrorsHeldBack();
  ErrorsHeldBack(const ErrorsHeldBack&) = delete;
  ErrorsHeldBack& operator=(const ErrorsHeldBack&) = delete;

 private:
  int saved_ = -1;
};

// While alive, what this process writes on standard error goes into a file, unnamed, that is
// made in `directory` (a private one), and is added to `kept` when the object ends. Where no
// such file can be made, standard error stays as it is and nothing is added.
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

// `bytes` on standard output as they are, after the console's text: a listing in code page 437,
// not shown as UTF-8. Raises the write error as ConsoleFlush does.
void WriteOutput(std::string_view bytes);

// The local date of the file's last change as MM-DD-YYYY; empty when it cannot be read.
std::string ModificationDateText(std::string_view name);

}  // namespace support
