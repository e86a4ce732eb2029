// A descriptor closed on every way out, and the name /proc gives it. Included by
// support/posix/ only.
#pragma once

#include <string>
#include <utility>

#include "support/posix/system_calls.h"

namespace support::posix {

// Owns a descriptor (-1: none) and closes it when it goes or is given another.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }

  int get() const { return fd_; }
  // The descriptor, no longer closed here.
  int Release() { return std::exchange(fd_, -1); }
  void Close() {
    if (fd_ >= 0) System().Close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The name through which /proc reopens the descriptor `fd`.
inline std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace support::posix
