// A test of the numbered files, run in a scratch directory of its own; whatever it leaves open is
// closed afterwards, so the next test starts with an empty file table.
#pragma once

#include <gtest/gtest.h>

#include "support/files.h"
#include "testing/files.h"

namespace testing_support {

class NumberedFilesTest : public ::testing::Test {
 protected:
  ~NumberedFilesTest() override { support::CloseAllFiles(); }

  TempDir directory_{true};
};

}  // namespace testing_support
