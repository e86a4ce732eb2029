// What every fuzz target shares: a private scratch directory made once per process, the input
// written there as a file, and a check that stops the run on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "support/os.h"

namespace fuzz {

// Aborts with `what` on standard error, so libFuzzer saves the input as a crash.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// The scratch directory, removed when the process exits normally. Never destroyed itself, so
// the exit handler can still read it.
inline const std::string& ScratchDirectory() {
  static const std::string* const directory = [] {
    auto* made = new std::string(support::MakePrivateDirectory());
    std::atexit([] {
      try {
        support::RemovePrivateDirectory(ScratchDirectory());
      } catch (const support::RunTimeError&) {
        // Leaving a scratch directory behind is no finding.
      }
    });
    return made;
  }();
  return *directory;
}

// Writes the fuzz input as `name` in the scratch directory and returns its path.
inline std::string WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
  std::string path = ScratchDirectory() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  Require(static_cast<bool>(out), "the input file could not be written");
  return path;
}

// Reports an error that the code under test must not raise, then aborts.
inline void Unexpected(const support::RunTimeError& error) {
  std::fprintf(stderr, "unexpected RunTimeError %d at %d: %s\n", error.number(), error.place(),
               error.what());
  std::abort();
}

}  // namespace fuzz
