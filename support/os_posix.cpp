// The program's services on a POSIX system: numbered DOS-style files over case-insensitive
// names, directory search, child programs started without a shell, and the code-page-437
// console. The only file that talks to the system.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "support/os.h"
#include "support/text.h"

// Turns numbered file calls, wildcard searches, child runs and console text into POSIX calls, and
// turns refused calls into RunTimeError with a DOS number, a place and the system's reason. Names
// pass through HostPath, which finds the spelling on disk, before most entries are opened,
// examined or removed. OpenFile puts a NumberedFile in the OpenFiles map, the read and write
// functions reach it through FileFor, and CloseFile cuts an appended file to length and frees the
// number. RunCommand prepares a ChildPlan before fork, then waits, kills and reaps in that order.
// Console text gathers in one shared ConsoleState until a flush, so EndRun closes files and
// flushes before exiting.
extern char** environ;

namespace support {

namespace {

// ---- System calls and their errors ----------------------------------------------------------

template <typename Call>
auto RetryOnInterrupt(Call call) {
  // The result keeps the call's own type, such as int or ssize_t, and errno is still that of the
  // last attempt on return. The call must report failure as -1 and must be fit to run again from
  // the start.
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// Uses stat, so a link to a directory counts as a directory. A path that cannot be examined counts
// as none.
bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Works on the text alone: "D/A.TXT" gives "D", "/A.TXT" gives "/" and a bare "A.TXT" gives ".".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The DOS number for a system refusal concerning `host_path`.
int ErrorNumberFor(int error, const std::string& host_path) {
  switch (error) {
    case ENOENT:
      // ENOENT does not say which part of the path is missing, so the parent is examined. For
      // "D/A.TXT", an existing D means the file is missing; otherwise the path is.
      return IsDirectory(DirectoryOf(host_path)) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
      return kPathFileAccessError;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return kPermissionDenied;
    case EIO:
      return kDiskMediaError;
    case ENOMEM:
      return kOutOfMemory;
    case ENAMETOOLONG:
      return kBadFileName;
    default:
      return kDeviceFault;
  }
}

// `action` says what failed ("cannot open DESC.TXT for output"); the system's reason follows.
[[noreturn]] void RaiseSystemError(int error, Place place, const std::string& host_path,
                                   const std::string& action) {
  // The error arrives as an argument because building the message and examining the parent
  // directory may change errno.
  throw RunTimeError(ErrorNumberFor(error, host_path), place, action + ": " + std::strerror(error));
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

// Calls `visit` with each entry name but "." and ".."; false (errno set) when unreadable.
template <typename Visit>
bool ForEachEntry(const std::string& directory, Visit visit) {
  // The handle closes the directory on each way out, including an exception from `visit`. The name
  // passed on points into readdir's storage, so a visitor that keeps it must copy it.
  std::unique_ptr<DIR, DirectoryCloser> handle(opendir(directory.c_str()));
  if (!handle) return false;
  while (const dirent* entry = readdir(handle.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
  return true;
}

// Uses lstat, so a link whose target is gone still counts as an entry.
bool EntryExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// ---- Names ----------------------------------------------------------------------------------

// The spelling on disk of `component` inside `parent` ("" or ending in "/"). Among several
// entries that differ only in case, the first in byte order, so every run picks the same one.
std::string MatchedComponent(const std::string& parent, const std::string& component) {
  // An exact spelling wins over other entries that differ only in case, and saves reading the
  // directory.
  if (component == "." || component == ".." || EntryExists(parent + component)) return component;
  const std::string wanted = UpperCase(component);
  std::string found;
  ForEachEntry(parent.empty() ? "." : parent, [&](std::string_view name) {
    // The cheap tests come first: a name of another length, or one that sorts after the best so
    // far, is dropped without being folded to upper case.
    if (name.size() == wanted.size() && (found.empty() || name < found) &&
        UpperCase(name) == wanted) {
      found = name;
    }
  });
  // With no match the caller's spelling stands, so a file about to be created gets the name it was
  // asked for.
  return found.empty() ? component : found;
}

// A search pattern taken apart: the directory (as a prefix, "" or ending in "/") and the
// wildcard pattern of the last component.
struct SearchPattern {
  std::string prefix;
  std::string name_pattern;
};

// Splits at the last slash after turning backslashes round. "docs\*.txt" gives the prefix "docs/",
// spelled as on disk, and the pattern "*.txt"; "docs\" first becomes "docs\*.*" and so asks for
// everything in the directory.
SearchPattern SplitPattern(std::string_view pattern) {
  std::string text(pattern);
  if (!text.empty() && (text.back() == '/' || text.back() == '\\' || text.back() == ':')) {
    text += "*.*";
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return {"", text};
  // Only the directory part goes through HostPath. The last component is still a pattern and is
  // compared by WildcardMatch, which ignores case itself.
  return {HostPath(text.substr(0, slash + 1)), text.substr(slash + 1)};
}

// The names in the pattern's directory that match it, regular files (links followed) and,
// with kWithDirectories, directories; in byte order.
std::vector<std::string> MatchingNames(const SearchPattern& search, std::string_view pattern,
                                       int attribute, Place place) {
  std::vector<std::string> names;
  const bool listed =
      ForEachEntry(search.prefix.empty() ? "." : search.prefix, [&](std::string_view name) {
        if (!WildcardMatch(search.name_pattern, name)) return;
        struct stat status;
        // An entry that cannot be examined, such as a dangling link or a file removed since it was
        // listed, is passed over rather than ending the search.
        if (stat((search.prefix + std::string(name)).c_str(), &status) != 0) return;
        if (S_ISREG(status.st_mode) ||
            ((attribute & kWithDirectories) != 0 && S_ISDIR(status.st_mode))) {
          names.emplace_back(name);
        }
      });
  if (!listed) {
    // Saved at once, before the string and error-number work below can overwrite errno.
    const int error = errno;
    // What is missing here is the directory being searched, so ENOENT means a missing path and the
    // choice between file and path is not needed.
    const int number = error == ENOENT ? kPathNotFound : ErrorNumberFor(error, search.prefix);
    throw RunTimeError(number, place,
                       "cannot search " + std::string(pattern) + ": " + std::strerror(error));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Numbered files -------------------------------------------------------------------------

constexpr int kHighestFileNumber = 32767;
// The size of one refill. Storage of this size is given to a file at its first refill, so files
// that are only written never take it.
constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::int64_t kAppendTail = 256;
// Ends the data for line input and AtEnd on input files, and marks where appending begins.
// ReadBytes treats it as an ordinary byte.
constexpr char kEndOfData = '\x1A';
// A FIFO or device planted under a file's name must not hang the open; regular files
// ignore O_NONBLOCK.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The state of one open number. There is no destructor that closes `fd`, so whoever drops the
// object must close it first, as CloseFile and the failure path of OpenFile do.
struct NumberedFile {
  int fd = -1;
  FileMode mode = FileMode::kInput;
  std::string name;           // as the caller spelled it, for messages
  // Reads and writes pass this offset to pread and pwrite; the descriptor's own offset plays no
  // part. SeekTo and Position convert to and from counting at 1.
  std::int64_t position = 0;  // 0-based: the next byte to read, or to write
  // Read-ahead for input and binary files: `buffer_length` bytes of the file from
  // `buffer_start`.
  std::vector<char> buffer;
  std::int64_t buffer_start = 0;
  // The bytes that are valid, which may be fewer than buffer.size(). It is 0 before the first
  // refill and after one at the end of the file.
  std::size_t buffer_length = 0;
  // Set when a binary read got fewer bytes than asked for, and cleared by a full read or a seek.
  // AtEnd reports it for binary files.
  bool short_read = false;
  // Append: where writing began, the length then and the bytes from there on, so that a
  // failed write can put the file back as it was.
  std::int64_t append_start = 0;
  std::int64_t original_length = 0;
  // Empty when no mark was found, since writing then starts at the end and overwrites nothing.
  std::string original_tail;
  // Tells CloseFile that an appended file has to be cut at its position. A failed write clears it
  // again through RestoreAppendedFile.
  bool written = false;
};

// The map owns the files and is ordered by number, which FreeFileNumber relies on to find the
// lowest gap. The objects live on the heap, so references to them stay good while other numbers
// are opened and closed.
std::map<int, std::unique_ptr<NumberedFile>>& OpenFiles() {
  static std::map<int, std::unique_ptr<NumberedFile>> files;
  return files;
}

std::string FileNumberText(int number) { return "file number " + std::to_string(number); }

// The walk asks for the same file several times per header; the last one found is kept.
struct LastFound {
  int number = 0;
  NumberedFile* file = nullptr;
};
LastFound& LastFoundFile() {
  static LastFound last;
  return last;
}

[[noreturn, gnu::noinline]] void RaiseNotOpen(int number, Place place) {
  throw RunTimeError(kBadFileNumber, place, FileNumberText(number) + " is not open");
}

// The slow half of FileFor: looks in the map, remembers what it finds and raises kBadFileNumber
// for a number that is not open. Failures are not remembered, so OpenFile need not touch the
// cache.
[[gnu::noinline]] NumberedFile& FindOpenFile(int number, Place place) {
  const auto found = OpenFiles().find(number);
  if (found == OpenFiles().end()) RaiseNotOpen(number, place);
  LastFoundFile() = {number, found->second.get()};
  return *found->second;
}

// Repeated calls on one number cost a comparison instead of a map search. The reference holds
// until that number is closed.
inline NumberedFile& FileFor(int number, Place place) {
  const LastFound& last = LastFoundFile();
  if (last.file != nullptr && last.number == number) [[likely]] {
    return *last.file;
  }
  return FindOpenFile(number, place);
}

const char* ModeWords(FileMode mode) {
  switch (mode) {
    case FileMode::kInput:
      return "for input";
    case FileMode::kOutput:
      return "for output";
    case FileMode::kAppend:
      return "for appending";
    case FileMode::kBinary:
      break;
  }
  return "as a binary file";
}

[[noreturn, gnu::noinline]] void RaiseWrongMode(const NumberedFile& file, Place place,
                                                const char* action) {
  throw RunTimeError(
      kBadFileMode, place,
      std::string("cannot ") + action + " " + file.name + ", open " + ModeWords(file.mode));
}

// The caller works out `allowed`. Keeping the message building in a separate function leaves just
// a test and a jump on the usual path.
inline void RequireMode(const NumberedFile& file, bool allowed, Place place, const char* action) {
  if (!allowed) [[unlikely]] {
    RaiseWrongMode(file, place, action);
  }
}

bool CanWrite(const NumberedFile& file) {
  return file.mode == FileMode::kOutput || file.mode == FileMode::kAppend;
}

// The descriptor for `path` in `mode`, or -1 with errno set.
int OpenForMode(const std::string& path, FileMode mode, int extra_flags) {
  const char* c_path = path.c_str();
  const int flags = kOpenFlags | extra_flags;
  switch (mode) {
    case FileMode::kInput:
      return open(c_path, O_RDONLY | flags);
    case FileMode::kOutput:
      return open(c_path, O_WRONLY | O_CREAT | O_TRUNC | flags, 0666);
    case FileMode::kAppend: {
      // Reading is only needed to find a 1Ah mark; a write-only file is appended at its end.
      const int fd = open(c_path, O_RDWR | O_CREAT | flags, 0666);
      if (fd >= 0 || (errno != EACCES && errno != EPERM)) return fd;
      return open(c_path, O_WRONLY | O_CREAT | flags, 0666);
    }
    case FileMode::kBinary:
      break;
  }
  // Binary files open with the widest access the system grants: both ways, then writing, then
  // reading. A read-only file can therefore still be read in this mode.
  int fd = open(c_path, O_RDWR | O_CREAT | flags, 0666);
  if (fd >= 0) return fd;
  const int first_error = errno;
  fd = open(c_path, O_WRONLY | O_CREAT | flags, 0666);
  if (fd < 0) fd = open(c_path, O_RDONLY | flags);
  // The first refusal is the one reported; the errors of the narrower attempts would hide why full
  // access failed.
  if (fd < 0) errno = first_error;
  return fd;
}

// Writing starts at the first 1Ah among the last 256 bytes, else at the end.
void FindAppendStart(NumberedFile& file, std::int64_t length, const std::string& action) {
  file.original_length = length;
  file.append_start = length;
  const std::int64_t tail_start = std::max<std::int64_t>(0, length - kAppendTail);
  std::string tail(static_cast<std::size_t>(length - tail_start), '\0');
  const ssize_t got = RetryOnInterrupt(
      [&] { return pread(file.fd, tail.data(), tail.size(), static_cast<off_t>(tail_start)); });
  // EBADF is what pread gives on a descriptor opened for writing only. The tail then counts as
  // empty and writing starts at the end.
  if (got < 0 && errno != EBADF) RaiseSystemError(errno, Place::kOpenFile, file.name, action);
  tail.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  const std::size_t mark = tail.find(kEndOfData);
  if (mark != std::string::npos) {
    file.append_start = tail_start + static_cast<std::int64_t>(mark);
    file.original_tail = tail.substr(mark);
  }
  file.position = file.append_start;
}

void PrepareOpenedFile(NumberedFile& file, const std::string& path, const std::string& action) {
  struct stat status;
  if (fstat(file.fd, &status) != 0) RaiseSystemError(errno, Place::kOpenFile, path, action);
  // Opening a directory for reading succeeds, so it has to be refused here; otherwise the failure
  // would come later, at the first read.
  if (S_ISDIR(status.st_mode)) RaiseSystemError(EISDIR, Place::kOpenFile, path, action);
  if (file.mode == FileMode::kAppend) FindAppendStart(file, status.st_size, action);
}

// Makes the byte at the file's position available in the buffer; false at the end of the data.
[[gnu::noinline]] bool FillBuffer(NumberedFile& file, Place place) {
  const std::int64_t buffer_end = file.buffer_start + static_cast<std::int64_t>(file.buffer_length);
  if (file.position >= file.buffer_start && file.position < buffer_end) return true;
  if (file.buffer.empty()) file.buffer.resize(kReadAhead);
  const ssize_t got = RetryOnInterrupt([&] {
    return pread(file.fd, file.buffer.data(), file.buffer.size(),
                 static_cast<off_t>(file.position));
  });
  if (got < 0) RaiseSystemError(errno, place, file.name, "cannot read " + file.name);
  file.buffer_start = file.position;
  file.buffer_length = static_cast<std::size_t>(got);
  return got > 0;
}

// Good only after FillBuffer returned true for the present position; otherwise the difference may
// be negative or lie past the valid bytes. CurrentByte needs the same.
std::size_t BufferOffset(const NumberedFile& file) {
  return static_cast<std::size_t>(file.position - file.buffer_start);
}

char CurrentByte(const NumberedFile& file) { return file.buffer[BufferOffset(file)]; }

// Peeks without moving the position. Data ends at the first 1Ah even when more bytes follow it in
// the file.
bool AtEndOfData(NumberedFile& file, Place place) {
  return !FillBuffer(file, place) || CurrentByte(file) == kEndOfData;
}

// Writes all of `bytes` at the file's position; false (errno set) when the system refuses.
bool WriteAll(NumberedFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = RetryOnInterrupt([&] {
      return pwrite(file.fd, bytes.data(), bytes.size(), static_cast<off_t>(file.position));
    });
    if (put < 0) return false;
    if (put == 0) {
      // A write of nothing leaves errno unset and would repeat for ever, so it is treated as a
      // full disk.
      errno = ENOSPC;
      return false;
    }
    file.position += put;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// After a failed write the appended file is put back as it was opened: a full disk must not
// cost the sysop the description file.
void RestoreAppendedFile(NumberedFile& file) {
  file.position = file.append_start;
  if (ftruncate(file.fd, static_cast<off_t>(file.original_length)) == 0) {
    WriteAll(file, file.original_tail);
  }
  file.position = file.append_start;
  // Keeps CloseFile from cutting the file at the start of writing, which would remove the tail
  // just put back.
  file.written = false;
}

// ---- Child programs -------------------------------------------------------------------------

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
// Archivers take extra options from these; an uploader's board must not be steered by them.
constexpr std::string_view kWithheldVariables[] = {"UNZIP", "UNZIPOPT", "ARJ_SW"};

// Directories usually carry the execute bit too, so access alone is not enough and the entry must
// also be a regular file. Links are followed.
bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Copies this program's variables less the withheld ones. Names are compared whole and with case,
// so a longer name that merely begins with a withheld one is kept.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(std::begin(kWithheldVariables), std::end(kWithheldVariables), name) ==
        std::end(kWithheldVariables)) {
      variables.emplace_back(text);
    }
  }
  return variables;
}

// The pointers lead into the strings themselves. Once they are taken, `texts` must neither grow,
// change nor be destroyed until execve has used them.
std::vector<char*> NullEnded(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A descriptor numbered 3 or above, so that setting up 0 and 1 in the child cannot clobber it.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

int OpenNullDevice(int flags) {
  const int fd = AboveStandardStreams(open("/dev/null", flags | O_CLOEXEC));
  if (fd < 0) RaiseSystemError(errno, Place::kRunCommand, "/dev/null", "cannot open /dev/null");
  return fd;
}

// A new empty file at `name`: whatever entry stands there is removed first and never followed.
int CreateFresh(std::string_view name, Place place) {
  const std::string path = HostPath(name);
  // The name has been matched without regard to case, so an entry spelled differently is replaced
  // too. A directory cannot be unlinked and raises an error here.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    RaiseSystemError(errno, place, path, "cannot replace " + std::string(name));
  }
  const int fd = RetryOnInterrupt([&] {
    // O_EXCL makes the open fail if another entry appears under the name after the unlink, so what
    // comes back is a file made by this call.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                0666);
  });
  if (fd < 0) RaiseSystemError(errno, place, path, "cannot create " + std::string(name));
  return fd;
}

// Everything the child needs, made before fork so the child only makes system calls.
struct ChildPlan {
  std::string path;
  std::vector<std::string> argument_texts;
  std::vector<std::string> environment_texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string exec_failure;
  struct rlimit file_size {};
  int input = -1;
  int output = -1;
};

// Runs in the child after fork and does not return. Any way out other than a successful execve is
// _exit, so static objects such as the console are not destroyed a second time there.
[[noreturn]] void BecomeChild(const ChildPlan& plan) {
  // A session of its own: no controlling terminal to prompt on, and one group to end.
  setsid();
  // The copies made by dup2 do not carry close-on-exec and survive execve, while the originals
  // close by themselves. Standard error stays the one this program uses.
  if (dup2(plan.input, STDIN_FILENO) < 0 || dup2(plan.output, STDOUT_FILENO) < 0) _exit(127);
  // Soft and hard limit are the same, so an unprivileged child cannot raise it again.
  setrlimit(RLIMIT_FSIZE, &plan.file_size);
  const struct rlimit no_core {};
  setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  // Ignored signals stay ignored across execve, so each is set back to its default. The system
  // refuses this for SIGKILL and SIGSTOP, and that refusal is passed over.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  // The set of blocked signals is also inherited across execve and has to be emptied separately.
  sigset_t nothing_blocked;
  sigemptyset(&nothing_blocked);
  sigprocmask(SIG_SETMASK, &nothing_blocked, nullptr);
  execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
  // Reached only when execve failed. The text was built before fork, so nothing has to be
  // allocated here.
  [[maybe_unused]] const ssize_t ignored =
      write(STDERR_FILENO, plan.exec_failure.data(), plan.exec_failure.size());
  _exit(127);
}

// A process without privilege cannot go above its hard limit, and asking for more would make
// setrlimit fail and set nothing. With 100 wanted and a hard limit of 50 the result is 50; a
// negative wish counts as 0.
rlim_t FileSizeLimit(std::int64_t wanted) {
  rlim_t limit = wanted < 0 ? 0 : static_cast<rlim_t>(wanted);
  struct rlimit current {};
  if (getrlimit(RLIMIT_FSIZE, &current) == 0 && current.rlim_max != RLIM_INFINITY) {
    limit = std::min(limit, current.rlim_max);
  }
  return limit;
}

using Deadline = std::chrono::steady_clock::time_point;

// True once the child has ended; it is left for waitpid, so its process group stays ours.
bool ChildHasEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    // An interrupted call means ask again. Other failures mean there is no child to wait for, and
    // counting it as ended keeps the callers from waiting on it.
    return errno != EINTR;
  }
  // With WNOHANG and a running child, waitid succeeds but leaves the zeroed si_pid at 0, so the
  // number itself must be compared.
  return info.si_pid == pid;
}

// Asks every 10 ms, so the end of the child or of the time may be noticed about that much late.
// The child is tested before the clock, so one that has ended counts as in time even at the
// deadline.
bool PollUntilEnded(pid_t pid, Deadline deadline) {
  const struct timespec pause = {0, 10 * 1000 * 1000};
  while (!ChildHasEnded(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    nanosleep(&pause, nullptr);
  }
  return true;
}

// Waits for the child to end, up to the deadline; true when it ended in time.
bool AwaitChild(pid_t pid, Deadline deadline) {
  // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Kernels without this call refuse it, and the wait falls back to asking at intervals.
  if (pidfd < 0) return PollUntilEnded(pid, deadline);
  bool ended = false;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd ready = {pidfd, POLLIN, 0};
    // A wait too long for poll's int is cut to INT_MAX ms. The timeout then comes with `left`
    // still above 0, and the loop simply goes round again.
    const int result = poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    if (result > 0) {
      ended = true;
      break;
    }
    if (result < 0 && errno != EINTR) {
      ended = PollUntilEnded(pid, deadline);
      break;
    }
    if (result == 0 && left <= 0) break;
  }
  close(pidfd);
  return ended;
}

// ---- Console --------------------------------------------------------------------------------

constexpr std::size_t kConsoleBufferLimit = 16 * 1024;

// The characters of bytes 80h to FFh.
// clang-format off
constexpr std::uint16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

void AppendUtf8(std::string& out, std::uint16_t code) {
  if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

void WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = RetryOnInterrupt([&] { return write(fd, bytes.data(), bytes.size()); });
    if (put <= 0) return;  // a closed console loses the text; the run goes on
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// While `sink` is set, text goes there and not to `pending`. `captures` holds what each nested
// ConsoleCapture has to put back.
struct ConsoleState {
  struct Saved {
    std::string* sink;
    bool line_open;
  };
  std::string pending;  // UTF-8 not yet on standard output
  std::string* sink = nullptr;
  bool line_open = false;  // text shown since the last line end
  std::vector<Saved> captures;

  // Text still pending when the program exits by way of std::exit or a return from main is written
  // here.
  ~ConsoleState() { WriteAllTo(STDOUT_FILENO, pending); }
};

ConsoleState& Console() {
  static ConsoleState state;
  return state;
}

void ConsoleEmit(std::string_view text) {
  ConsoleState& console = Console();
  if (console.sink != nullptr) {
    // Captured text stays in code page 437, byte for byte; the change to UTF-8 is made only on the
    // way to standard output.
    console.sink->append(text);
    return;
  }
  console.pending += Utf8FromCp437(text);
  if (console.pending.size() >= kConsoleBufferLimit) ConsoleFlush();
}

}  // namespace

// ---- Names ----------------------------------------------------------------------------------

std::string HostPath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string result;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '/') {
      result.push_back('/');
      ++at;
      continue;
    }
    const std::size_t end = std::min(path.find('/', at), path.size());
    result += MatchedComponent(result, path.substr(at, end - at));
    at = end;
  }
  return result;
}

// Each star first stands for nothing and takes one more byte whenever the rest fails to match;
// only the latest star is tried again. For "*.TXT" and "a.b.txt", the first dot matches but B does
// not, so the star grows until it covers "a.b" and the rest fits.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // By DOS custom this means every name, including one without a dot, which the loop below would
  // refuse.
  if (pattern == "*.*") return true;
  const std::string folded_pattern = UpperCase(pattern);
  const std::string folded_name = UpperCase(name);
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string::npos;
  std::size_t star_name = 0;
  while (n < folded_name.size()) {
    if (p < folded_pattern.size() &&
        (folded_pattern[p] == '?' || folded_pattern[p] == folded_name[n])) {
      ++p;
      ++n;
    } else if (p < folded_pattern.size() && folded_pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < folded_pattern.size() && folded_pattern[p] == '*') ++p;
  return p == folded_pattern.size();
}

// The first name in byte order, without its directory, or an empty string when nothing matches. A
// directory that cannot be listed raises an error instead.
std::string FindFirstName(std::string_view pattern, int attribute) {
  const std::vector<std::string> names =
      MatchingNames(SplitPattern(pattern), pattern, attribute, Place::kFindFirstName);
  return names.empty() ? std::string() : names.front();
}

void DeleteFiles(std::string_view pattern) {
  if (pattern.empty()) {
    throw RunTimeError(kInvalidArgument, Place::kDeleteFiles, "cannot delete: no name given");
  }
  const SearchPattern search = SplitPattern(pattern);
  const std::vector<std::string> names =
      MatchingNames(search, pattern, kOrdinaryFiles, Place::kDeleteFiles);
  if (names.empty()) {
    throw RunTimeError(kFileNotFound, Place::kDeleteFiles,
                       "cannot delete " + std::string(pattern) + ": no such file");
  }
  for (const std::string& name : names) {
    const std::string path = search.prefix + name;
    // A file that has vanished since the listing is as good as deleted. Another failure stops the
    // loop, with the files earlier in byte order already gone.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      throw RunTimeError(kPathFileAccessError, Place::kDeleteFiles,
                         "cannot delete " + path + ": " + std::strerror(errno));
    }
  }
}

// Uses lstat, so a link is reported as a link and not as what it leads to. Anything that cannot be
// examined is reported as missing.
EntryKind KindOf(std::string_view name) {
  struct stat status;
  if (lstat(HostPath(name).c_str(), &status) != 0) return EntryKind::kMissing;
  if (S_ISREG(status.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
  if (S_ISLNK(status.st_mode)) return EntryKind::kSymbolicLink;
  return EntryKind::kOther;
}

// Takes away a file, a link itself or an empty directory. A missing entry and a directory that
// still has contents are left without an error.
void RemoveEntry(std::string_view name) {
  const std::string path = HostPath(name);
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return;
  const bool directory = S_ISDIR(status.st_mode);
  if ((directory ? rmdir(path.c_str()) : unlink(path.c_str())) == 0) return;
  const int error = errno;
  if (error == ENOENT || (directory && (error == ENOTEMPTY || error == EEXIST))) return;
  throw RunTimeError(kPathFileAccessError, Place::kDeleteFiles,
                     "cannot remove " + std::string(name) + ": " + std::strerror(error));
}

// ---- Numbered files -------------------------------------------------------------------------

int FreeFileNumber() {
  int number = 1;
  for (const auto& [open_number, file] : OpenFiles()) {
    // Numbers come in rising order, so the first one that differs from the count is behind a gap:
    // with 1, 2 and 4 open the result is 3. The number is not reserved until OpenFile uses it.
    if (open_number != number) break;
    ++number;
  }
  if (number > kHighestFileNumber) {
    throw RunTimeError(kTooManyFiles, Place::kFreeFileNumber, "every file number is in use");
  }
  return number;
}

// The number and name are checked before the system is asked, so a bad call does not create or
// empty a file. The number enters the map only after all checks on the opened file have passed.
void OpenFile(int number, std::string_view name, FileMode mode, Links links) {
  if (number < 1 || number > kHighestFileNumber) {
    throw RunTimeError(kBadFileNumber, Place::kOpenFile, FileNumberText(number) + " is invalid");
  }
  if (OpenFiles().count(number) != 0) {
    throw RunTimeError(kFileAlreadyOpen, Place::kOpenFile,
                       FileNumberText(number) + " is already open");
  }
  // The explicit length of 3 brings the NUL into the set. A NUL in a name would otherwise cut the
  // path short at c_str() and open a different file.
  if (name.empty() || name.find_first_of(std::string_view("*?\0", 3)) != std::string_view::npos) {
    throw RunTimeError(kBadFileName, Place::kOpenFile,
                       "bad file name \"" + std::string(name) + "\"");
  }
  auto file = std::make_unique<NumberedFile>();
  file->mode = mode;
  file->name = name;
  const std::string path = HostPath(name);
  const std::string action = "cannot open " + file->name + " " + ModeWords(mode);
  // O_NOFOLLOW concerns the last component only; links among the directories before it are still
  // followed. A refused link gives ELOOP, which becomes kPathFileAccessError.
  const int extra_flags = links == Links::kNoLinks ? O_NOFOLLOW : 0;
  file->fd = RetryOnInterrupt([&] { return OpenForMode(path, mode, extra_flags); });
  if (file->fd < 0) RaiseSystemError(errno, Place::kOpenFile, path, action);
  try {
    PrepareOpenedFile(*file, path, action);
  } catch (...) {
    // The file is not in the map yet, so nothing else would close this descriptor.
    close(file->fd);
    throw;
  }
  OpenFiles().emplace(number, std::move(file));
}

void CloseFile(int number) {
  const auto found = OpenFiles().find(number);
  if (found == OpenFiles().end()) return;
  // Taken out of the map first, so the number is free again whatever happens below. A number that
  // is not open is ignored.
  const std::unique_ptr<NumberedFile> file = std::move(found->second);
  OpenFiles().erase(found);
  LastFoundFile() = {};
  // Removes what is left of the old tail. With 1000 bytes before, writing begun at 944 and 20
  // bytes written, the file is cut at 964. If nothing was written, the old mark and the bytes
  // after it stay.
  if (file->mode == FileMode::kAppend && file->written &&
      ftruncate(file->fd, static_cast<off_t>(file->position)) != 0) {
    WarningLine("updesc: cannot cut " + file->name +
                " after its last line: " + std::strerror(errno));
  }
  close(file->fd);
}

void CloseAllFiles() {
  while (!OpenFiles().empty()) CloseFile(OpenFiles().begin()->first);
}

int OpenFileCount() { return static_cast<int>(OpenFiles().size()); }

// Goes straight to the system without a buffer, so FileLength sees it at once. A failed append
// undoes all writes since the open; a failed output file keeps what was already written.
void WriteText(int number, std::string_view text) {
  NumberedFile& file = FileFor(number, Place::kWriteText);
  RequireMode(file, CanWrite(file), Place::kWriteText, "write to");
  if (text.empty()) return;
  if (!WriteAll(file, text)) {
    // Saved first, because restoring the file makes system calls of its own that may change errno.
    const int error = errno;
    if (file.mode == FileMode::kAppend) RestoreAppendedFile(file);
    RaiseSystemError(error, Place::kWriteText, file.name, "cannot write " + file.name);
  }
  file.written = true;
}

void WriteLine(int number, std::string_view text) {
  std::string line(text);
  // Text and line end go out in one WriteText call, so a failure in either is handled as one
  // failed write.
  line += "\r\n";
  WriteText(number, line);
}

// A line ends at CR, with an LF right after it skipped; a lone LF is part of the text. From
// "AB\r\nCD" the first call returns "AB" and leaves the position at 4, the second returns "CD".
// Reading with no data left is an error, so callers ask AtEnd first.
std::string ReadLine(int number) {
  NumberedFile& file = FileFor(number, Place::kReadLine);
  RequireMode(file, file.mode == FileMode::kInput, Place::kReadLine, "read a line from");
  if (AtEndOfData(file, Place::kReadLine)) {
    throw RunTimeError(kInputPastEnd, Place::kReadLine, "read past the end of " + file.name);
  }
  std::string line;
  while (FillBuffer(file, Place::kReadLine)) {
    const char* begin = file.buffer.data() + BufferOffset(file);
    const char* end = file.buffer.data() + file.buffer_length;
    const char* stop =
        std::find_if(begin, end, [](char byte) { return byte == '\r' || byte == kEndOfData; });
    const auto taken = static_cast<std::size_t>(stop - begin);
    // Checked before appending, so the line does not grow past the limit however long the file
    // runs without a CR.
    if (line.size() + taken > kMaxTextLength) {
      throw RunTimeError(kTextTooLong, Place::kReadLine,
                         "a line of " + file.name + " is longer than " +
                             std::to_string(kMaxTextLength) + " bytes");
    }
    line.append(begin, taken);
    file.position += static_cast<std::int64_t>(taken);
    // No line end in this buffer: the piece is kept and the next refill continues the same line.
    if (stop == end) continue;
    // The mark is left unread, so the next AtEnd reports the end and the next ReadLine raises an
    // error.
    if (*stop == kEndOfData) break;
    ++file.position;
    // The CR may be the last byte of the buffer, so a refill may be needed before the LF can be
    // seen.
    if (FillBuffer(file, Place::kReadLine) && CurrentByte(file) == '\n') ++file.position;
    break;
  }
  return line;
}

bool AtEnd(int number) {
  NumberedFile& file = FileFor(number, Place::kAtEnd);
  RequireMode(file, !CanWrite(file), Place::kAtEnd, "test the end of");
  // A binary file is at its end only after a read came up short. Having read exactly the last byte
  // does not count yet, unlike input files, where the next byte is peeked at.
  if (file.mode == FileMode::kBinary) return file.short_read;
  return AtEndOfData(file, Place::kAtEnd);
}

std::int32_t FileLength(int number) {
  NumberedFile& file = FileFor(number, Place::kFileLength);
  struct stat status;
  if (fstat(file.fd, &status) != 0) {
    RaiseSystemError(errno, Place::kFileLength, file.name, "cannot measure " + file.name);
  }
  // Lengths beyond 2147483647 are reported as that number, since the result has 32 bits.
  return static_cast<std::int32_t>(std::min<std::int64_t>(status.st_size, INT32_MAX));
}

namespace {

[[noreturn, gnu::noinline]] void RaiseBadPosition(const NumberedFile& file, std::int32_t position) {
  throw RunTimeError(kBadRecordNumber, Place::kSeekTo,
                     "cannot seek to position " + std::to_string(position) + " in " + file.name);
}

[[noreturn, gnu::noinline]] void RaiseBadCount(const NumberedFile& file, int count) {
  throw RunTimeError(kInvalidArgument, Place::kReadBytes,
                     "cannot read " + std::to_string(count) + " bytes from " + file.name);
}

}  // namespace

void SeekTo(int number, std::int32_t position) {
  NumberedFile& file = FileFor(number, Place::kSeekTo);
  RequireMode(file, file.mode == FileMode::kBinary, Place::kSeekTo, "seek in");
  if (position < 1) [[unlikely]] {
    RaiseBadPosition(file, position);
  }
  // Position 1 is the first byte. A position past the end is accepted, and the next read then
  // comes up short. The buffer is kept, so going back inside it needs no system call.
  file.position = position - 1;
  file.short_read = false;
}

std::int32_t Position(int number) {
  NumberedFile& file = FileFor(number, Place::kPosition);
  RequireMode(file, file.mode == FileMode::kBinary, Place::kPosition, "take the position in");
  return static_cast<std::int32_t>(std::min<std::int64_t>(file.position + 1, INT32_MAX));
}

std::string ReadBytes(int number, int count) {
  std::string bytes;
  ReadBytesInto(number, count, bytes);
  return bytes;
}

namespace {

// A read that starts outside the read-ahead or runs past its end; kept out of the common path.
[[gnu::noinline]] void ReadThroughBuffer(NumberedFile& file, std::size_t wanted,
                                         std::string& bytes) {
  // Starts from an empty string and adds piece by piece. With 100 bytes wanted and 30 left in the
  // buffer, it takes 30, refills and takes 70. At the end of the file the result is shorter than
  // asked and `short_read` is set.
  bytes.clear();
  while (bytes.size() < wanted && FillBuffer(file, Place::kReadBytes)) {
    const std::size_t offset = BufferOffset(file);
    const std::size_t taken = std::min(wanted - bytes.size(), file.buffer_length - offset);
    bytes.append(file.buffer.data() + offset, taken);
    file.position += static_cast<std::int64_t>(taken);
  }
  file.short_read = bytes.size() < wanted;
}

}  // namespace

void ReadBytesInto(int number, int count, std::string& bytes) {
  NumberedFile& file = FileFor(number, Place::kReadBytes);
  RequireMode(file, file.mode == FileMode::kBinary, Place::kReadBytes, "read bytes from");
  if (count < 0) [[unlikely]] {
    RaiseBadCount(file, count);
  }
  const auto wanted = static_cast<std::size_t>(count);
  // Most reads lie inside the read-ahead: one copy, no refill.
  const std::int64_t offset = file.position - file.buffer_start;
  // The negative test comes first, because a position before the buffer would turn into a huge
  // number in the unsigned comparison.
  if (offset < 0 || static_cast<std::size_t>(offset) + wanted > file.buffer_length) [[unlikely]] {
    return ReadThroughBuffer(file, wanted, bytes);
  }
  // Usually as long as the header read before, so the storage is kept as it is.
  bytes.resize(wanted);
  // Before the first fill the buffer has no storage at all.
  if (wanted > 0) std::memcpy(bytes.data(), file.buffer.data() + offset, wanted);
  file.position += count;
  file.short_read = false;
}

// ---- Child programs -------------------------------------------------------------------------

int ChildTimeLimitFromEnvironment() {
  const int longest = ChildLimits{}.max_seconds;
  const char* text = std::getenv("UPDESC_CHILD_TIMEOUT");
  if (text == nullptr || *text == '\0') return longest;
  int seconds = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return longest;
    seconds = seconds * 10 + (*digit - '0');
    // Leaving as soon as the limit is reached also keeps a long row of digits from overflowing the
    // int.
    if (seconds >= longest) return longest;
  }
  return seconds > 0 ? seconds : longest;
}

std::optional<std::string> FindProgram(std::string_view program) {
  if (program.empty() || program.find('\0') != std::string_view::npos) return std::nullopt;
  // A name with a slash is taken as a path and tested as it stands; PATH is not searched.
  if (program.find('/') != std::string_view::npos) {
    std::string path(program);
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
  const char* from_environment = std::getenv("PATH");
  const std::string_view search =
      from_environment != nullptr ? from_environment : kDefaultSearchPath;
  std::size_t at = 0;
  // `at` goes one past each colon and ends at size + 1. For "/usr/bin:/bin", 13 bytes long, it
  // takes the values 0, 9 and 14, and 14 ends the loop.
  while (at <= search.size()) {
    const std::size_t end = std::min(search.find(':', at), search.size());
    const std::string_view directory = search.substr(at, end - at);
    at = end + 1;
    // An empty entry would mean the current directory, where the uploads are.
    if (directory.empty()) continue;
    std::string path = std::string(directory) + "/" + std::string(program);
    if (IsExecutableFile(path)) return path;
  }
  return std::nullopt;
}

RunOutcome RunCommand(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view stdout_file, const ChildLimits& limits) {
  std::optional<std::string> path = FindProgram(program);
  if (!path) return RunOutcome::kNotFound;

  ChildPlan plan;
  plan.path = std::move(*path);
  // The child sees the name as the caller gave it as its argument 0, while execve gets the path
  // that was found.
  plan.argument_texts.emplace_back(program);
  plan.argument_texts.insert(plan.argument_texts.end(), arguments.begin(), arguments.end());
  plan.environment_texts = ChildEnvironment();
  // Must come after the last argument has been added, since a growing vector would leave these
  // pointers behind.
  plan.argv = NullEnded(plan.argument_texts);
  plan.envp = NullEnded(plan.environment_texts);
  plan.exec_failure = "updesc: cannot start " + plan.path + "\n";
  plan.file_size.rlim_cur = plan.file_size.rlim_max = FileSizeLimit(limits.max_file_bytes);
  plan.input = OpenNullDevice(O_RDONLY);
  try {
    plan.output = stdout_file.empty()
                      ? OpenNullDevice(O_WRONLY)
                      : AboveStandardStreams(CreateFresh(stdout_file, Place::kRunCommand));
  } catch (...) {
    close(plan.input);
    throw;
  }

  // Text shown so far goes out first, so it stands before anything the child writes to the shared
  // standard error.
  ConsoleFlush();
  // The time counts from before the fork. A negative limit is treated as 0, which stops the child
  // unless it has ended already.
  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(std::max(limits.max_seconds, 0));
  const pid_t pid = fork();
  if (pid == 0) BecomeChild(plan);
  // Saved before the two closes, which may change errno. It has meaning only when fork failed.
  const int fork_error = errno;
  close(plan.input);
  close(plan.output);
  if (pid < 0) {
    throw RunTimeError(kOutOfMemory, Place::kRunCommand,
                       "cannot start " + plan.path + ": " + std::strerror(fork_error));
  }
  const bool ended = AwaitChild(pid, deadline);
  // Whatever the child left running in its session must not write once the run goes on.
  kill(-pid, SIGKILL);
  // A child stopped before it reached setsid has no group of its own yet, so the group kill misses
  // it and it is killed by number.
  if (!ended) kill(pid, SIGKILL);
  // Reaped only now: until waitpid the number stays taken, so the kills above cannot hit some
  // other process that was given it.
  RetryOnInterrupt([&] { return waitpid(pid, nullptr, 0); });
  if (!ended) {
    WarningLine("updesc: " + std::string(program) + " did not end within " +
                std::to_string(limits.max_seconds) + " s and was stopped");
  }
  // The exit status is not passed on. A child that failed, was stopped or could not be executed
  // also counts as started, so callers must judge by the files it left.
  return RunOutcome::kStarted;
}

void CreateFreshFile(std::string_view name) { close(CreateFresh(name, Place::kOpenFile)); }

std::string MakePrivateDirectory() {
  const char* from_environment = std::getenv("TMPDIR");
  const std::string base =
      from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
  // mkdtemp puts the chosen letters into this string in place and creates the directory for the
  // owner alone, so the same string is the result.
  std::string pattern = base + "/updesc-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    RaiseSystemError(errno, Place::kRunCommand, pattern,
                     "cannot make a private directory in " + base);
  }
  return pattern;
}

void RemovePrivateDirectory(std::string_view directory) {
  const std::string path(directory);
  std::vector<std::string> names;
  // The names are gathered before anything is removed, so the listing does not run while the
  // directory changes.
  if (!ForEachEntry(path, [&](std::string_view name) { names.emplace_back(name); })) {
    if (errno == ENOENT) return;
    RaiseSystemError(errno, Place::kRunCommand, path, "cannot clear " + path);
  }
  for (const std::string& name : names) {
    const std::string entry = path + "/" + name;
    // Linux answers EISDIR when asked to unlink a directory, and rmdir is then tried, which takes
    // only an empty one. Links are removed themselves; their targets stay.
    if (unlink(entry.c_str()) != 0 && !(errno == EISDIR && rmdir(entry.c_str()) == 0)) {
      RaiseSystemError(errno, Place::kRunCommand, entry, "cannot remove " + entry);
    }
  }
  if (rmdir(path.c_str()) != 0) {
    RaiseSystemError(errno, Place::kRunCommand, path, "cannot remove " + path);
  }
}

void MakeSymbolicLink(std::string_view target, std::string_view link) {
  // Only the link's own name is matched to the disk. The target is stored as given and need not
  // exist.
  const std::string path = HostPath(link);
  if (symlink(std::string(target).c_str(), path.c_str()) != 0) {
    RaiseSystemError(errno, Place::kRunCommand, path, "cannot make the link " + path);
  }
}

// Puts the current directory in front of a relative name. The entry need not exist, and "." and
// ".." components stay in the result. An empty name gives the current directory.
std::string AbsolutePath(std::string_view name) {
  const std::string host = HostPath(name);
  if (!host.empty() && host.front() == '/') return host;
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      RaiseSystemError(errno, Place::kRunCommand, ".", "cannot name the current directory");
    }
    // ERANGE means the buffer was too small, so it doubles from 4096 until the name fits.
    buffer.resize(buffer.size() * 2);
  }
  std::string directory = buffer.data();
  if (host.empty()) return directory;
  // In the root directory the name already ends in a slash, and a second one would give "//NAME".
  if (directory.back() != '/') directory.push_back('/');
  return directory + host;
}

// ---- Console and the end of the run ---------------------------------------------------------

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail += argv[i];
  }
  return TrimLeft(tail);
}

std::string Utf8FromCp437(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    // Bytes below 80h, control codes among them, are the same in UTF-8 and are copied as they are.
    if (code < 0x80) {
      utf8.push_back(byte);
    } else {
      AppendUtf8(utf8, kCodePage437High[code - 0x80]);
    }
  }
  return utf8;
}

void ConsoleWrite(std::string_view text) {
  // Empty text shows nothing, so it must not mark a line as open.
  if (text.empty()) return;
  ConsoleEmit(text);
  Console().line_open = true;
}

void ConsoleLine(std::string_view text) {
  ConsoleEmit(text);
  ConsoleEmit("\n");
  Console().line_open = false;
}

void ConsoleFlush() {
  ConsoleState& console = Console();
  WriteAllTo(STDOUT_FILENO, console.pending);
  // Cleared even when the write failed, so lost text is not tried again at the next flush.
  console.pending.clear();
}

// Diverts console text to `sink`, which must outlive this object. Captures may be nested but must
// end in reverse order, because the destructor restores the last saved entry, whichever object
// saved it.
ConsoleCapture::ConsoleCapture(std::string& sink) {
  ConsoleFlush();
  ConsoleState& console = Console();
  console.captures.push_back({console.sink, console.line_open});
  console.sink = &sink;
  console.line_open = false;
}

ConsoleCapture::~ConsoleCapture() {
  ConsoleState& console = Console();
  console.sink = console.captures.back().sink;
  console.line_open = console.captures.back().line_open;
  console.captures.pop_back();
}

void ReportRunTimeError(const RunTimeError& error) {
  // Ends a line that was left unfinished, so the error message starts at the beginning of its own
  // line.
  if (Console().line_open) ConsoleLine();
  ConsoleLine("Error " + std::to_string(error.number()) +
              " at pgm-ctr: " + std::to_string(error.place()));
  ConsoleFlush();
  // The numbered message goes to the console, and the detail to standard error after it.
  if (!error.detail().empty()) WarningLine("updesc: " + error.detail());
}

void EndRun(int status) {
  // std::exit does not unwind the stack, so the files are closed here; appended files would
  // otherwise not be cut after their last line.
  CloseAllFiles();
  ConsoleFlush();
  // A process can report only eight bits, so 256 arrives as 0.
  std::exit(status & 0xFF);
}

void WarningLine(std::string_view text) {
  // Standard output is emptied first, so that the two streams keep their order on a shared screen.
  // The warning itself goes out as given, with no change from code page 437.
  ConsoleFlush();
  std::string line(text);
  line.push_back('\n');
  WriteAllTo(STDERR_FILENO, line);
}

}  // namespace support
