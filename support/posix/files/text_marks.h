// The marks of a DOS text file, and how a file that may be one is opened. Included by
// support/posix/files/ only.
#pragma once

#include <fcntl.h>

#include <cstddef>

namespace support::posix {

// 1Ah ends the data of a text file; an append starts at the first one among its last 256 bytes.
inline constexpr char kEndOfData = '\x1A';
inline constexpr std::size_t kAppendTail = 256;

// A FIFO or device planted under a file's name must not hang the open; regular files ignore
// O_NONBLOCK.
inline constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace support::posix
