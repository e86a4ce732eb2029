// A system call made again for as long as a signal interrupts it. Included by support/posix/
// only.
#pragma once

#include <cerrno>

namespace support::posix {

// `call()` repeated while it fails (-1) with EINTR; its last result.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace support::posix
