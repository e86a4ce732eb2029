// What every fuzz target shares: the input held as a file in memory, and a check that stops the
// run on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/memory_file.h"
#include "support/errors.h"

namespace fuzz {

// Aborts with `what` on standard error, so libFuzzer saves the input as a crash.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// Holds the fuzz input as a file `name` in memory and returns its path.
inline std::string WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
  return MemoryFile::Hold(name, {reinterpret_cast<const char*>(data), size});
}

// Reports an error that the code under test must not raise, then aborts.
inline void Unexpected(const support::RunTimeError& error) {
  std::fprintf(stderr, "unexpected RunTimeError %d at %d: %s\n", error.number(), error.place(),
               error.what());
  std::abort();
}

}  // namespace fuzz
