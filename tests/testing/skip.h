// One rule for what a test needs from outside the project: a program on PATH, or the corpus of
// real archives. Both skip the test with a message naming what is missing. They are macros
// because GTEST_SKIP returns only from the function it is written in: use them in the test body.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "testing/archives.h"
#include "testing/files.h"

namespace testing_support {

// The first of `programs` that is not on PATH, or empty when all are.
inline std::string FirstMissing(std::initializer_list<const char*> programs) {
  for (const char* program : programs) {
    if (!ToolInstalled(program)) return program;
  }
  return {};
}

// True when at least one of `programs` is on PATH.
inline bool AnyInstalled(std::initializer_list<const char*> programs) {
  for (const char* program : programs) {
    if (ToolInstalled(program)) return true;
  }
  return false;
}

// "a, b or c".
inline std::string OneOf(std::initializer_list<const char*> programs) {
  std::string names;
  std::size_t left = programs.size();
  for (const char* program : programs) {
    names += program;
    --left;
    names += left > 1 ? ", " : left == 1 ? " or " : "";
  }
  return names;
}

inline constexpr const char* kNoCorpusMessage =
    "the real-archive corpus is not there: set UPDESC_CORPUS_DIR to its folder to run this test";

}  // namespace testing_support

// Skips the test when one of the programs named is not on PATH.
#define UPDESC_SKIP_WITHOUT(...)                                                                 \
  do {                                                                                           \
    if (const std::string missing = ::testing_support::FirstMissing({__VA_ARGS__});              \
        !missing.empty()) {                                                                      \
      GTEST_SKIP() << missing << " is not installed (scripts/install-deps.sh test installs it)"; \
    }                                                                                            \
  } while (false)

// Skips the test when none of the programs named is on PATH: for a test that any of several
// archivers can serve.
#define UPDESC_SKIP_WITHOUT_ANY_OF(...)                                             \
  do {                                                                              \
    if (!::testing_support::AnyInstalled({__VA_ARGS__})) {                          \
      GTEST_SKIP() << "none of " << ::testing_support::OneOf({__VA_ARGS__})         \
                   << " is installed (scripts/install-deps.sh test installs them)"; \
    }                                                                               \
  } while (false)

// Skips the test when the corpus of real archives is not there.
#define UPDESC_SKIP_WITHOUT_CORPUS()                       \
  do {                                                     \
    if (!::testing_support::CorpusDirectory())             \
      GTEST_SKIP() << ::testing_support::kNoCorpusMessage; \
  } while (false)
