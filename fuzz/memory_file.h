// The fuzz input as a file held in memory: the system calls of the file layer are replaced so
// that one name in one folder is served from the input's bytes, and every other name is the real
// file system's. No byte of an input touches the disk, so a target runs tens of thousands of
// inputs a second.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "support/posix/system_calls.h"

namespace fuzz {

class MemoryFile {
 public:
  static constexpr const char* kFolder = "/updesc-fuzz-memory";

  // The path under which the bytes are found from now on.
  static std::string Hold(std::string_view name, std::string_view bytes) {
    static const support::posix::ScopedSystemCalls installed(Calls());
    State& state = Current();
    state.name.assign(name);
    state.path = std::string(kFolder) + "/" + state.name;
    state.bytes.assign(bytes);
    state.opened = 0;
    return state.path;
  }

  // How many opens of the file held are not closed yet.
  static int OpenCount() { return Current().opened; }

 private:
  static constexpr int kDescriptor = 1 << 20;  // far above any real descriptor

  // A handle no real listing has.
  static DIR* Listing() {
    static char tag;
    return reinterpret_cast<DIR*>(&tag);
  }

  struct State {
    std::string name, path, bytes;
    bool listed = false;
    int opened = 0;
    struct dirent entry {};
  };

  static State& Current() {
    static State state;
    return state;
  }

  static const support::posix::SystemCalls& Real() { return support::posix::RealSystemCalls(); }

  static bool IsFolder(const char* path) {
    return std::string_view(path) == kFolder ||
           std::string_view(path) == std::string(kFolder) + "/";
  }

  static bool IsFile(const char* path) { return path == Current().path; }

  static int Describe(bool folder, struct stat* status) {
    *status = {};
    status->st_mode = folder ? S_IFDIR | 0700 : S_IFREG | 0600;
    status->st_size = folder ? 0 : static_cast<off_t>(Current().bytes.size());
    return 0;
  }

  static support::posix::SystemCalls Calls() {
    support::posix::SystemCalls calls = Real();
    calls.Open = [](const char* path, int flags, mode_t mode) {
      if (!IsFile(path)) return Real().Open(path, flags, mode);
      ++Current().opened;
      return kDescriptor;
    };
    calls.Close = [](int fd) {
      if (fd != kDescriptor) return Real().Close(fd);
      --Current().opened;
      return 0;
    };
    calls.PRead = [](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
      if (fd != kDescriptor) return Real().PRead(fd, buffer, count, offset);
      const std::string& bytes = Current().bytes;
      if (offset < 0) {
        errno = EINVAL;
        return -1;
      }
      const auto at = std::min(static_cast<std::size_t>(offset), bytes.size());
      const std::size_t n = std::min(count, bytes.size() - at);
      if (n > 0) std::memcpy(buffer, bytes.data() + at, n);
      return static_cast<ssize_t>(n);
    };
    calls.PWrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
      if (fd != kDescriptor) return Real().PWrite(fd, buffer, count, offset);
      errno = EBADF;
      return -1;
    };
    calls.FStat = [](int fd, struct stat* status) {
      return fd == kDescriptor ? Describe(false, status) : Real().FStat(fd, status);
    };
    calls.LStat = [](const char* path, struct stat* status) {
      if (IsFile(path) || IsFolder(path)) return Describe(IsFolder(path), status);
      return Real().LStat(path, status);
    };
    calls.Stat = [](const char* path, struct stat* status) {
      if (IsFile(path) || IsFolder(path)) return Describe(IsFolder(path), status);
      return Real().Stat(path, status);
    };
    calls.OpenDirectory = [](const char* path) {
      if (!IsFolder(path)) return Real().OpenDirectory(path);
      Current().listed = false;
      return Listing();
    };
    calls.ReadDirectory = [](DIR * directory) -> struct dirent* {
      if (directory != Listing()) return Real().ReadDirectory(directory);
      State& state = Current();
      if (state.listed) return nullptr;
      state.listed = true;
      std::strncpy(state.entry.d_name, state.name.c_str(), sizeof state.entry.d_name - 1);
      return &state.entry;
    };
    calls.CloseDirectory = [](DIR* directory) {
      return directory == Listing() ? 0 : Real().CloseDirectory(directory);
    };
    return calls;
  }
};

}  // namespace fuzz
