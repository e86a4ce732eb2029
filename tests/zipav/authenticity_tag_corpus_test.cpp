// The central-directory probe on real ZIP archives of the corpus: PKZIP's without extra blocks,
// Info-ZIP's with its timestamp block first. Skipped when UPDESC_CORPUS_DIR names no folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "testing/byte_builder.h"
#include "testing/files.h"
#include "testing/skip.h"
#include "zipav/authenticity_tag.h"

namespace zipav {
namespace {

using testing_support::ByteBuilder;

TEST(ZipAvTagCorpus, RealArchives) {
  UPDESC_SKIP_WITHOUT_CORPUS();
  const std::string none = ByteBuilder().U16(0).str();
  const std::string timestamp = ByteBuilder().U16(0x5455).str();  // "UT"
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zip/SHRUNK.ZIP", none},                         // PKZIP 1.10, 352 bytes
      {"zip/Zip.implode.zip", none},                    // 63534 bytes: many windows back
      {"zip/Zip.none.datadescriptors.zip", timestamp},  // Info-ZIP on Unix
      {"zip/test_read_format_zip_length_at_end.zip", timestamp},
  };
  for (const auto& [file, expected] : cases) {
    SCOPED_TRACE(file);
    const std::filesystem::path path = testing_support::CorpusFile(file);
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_EQ(ZipAvTag(path.string()), expected);
    EXPECT_EQ(support::OpenFileCount(), 0);
  }
}

}  // namespace
}  // namespace zipav
