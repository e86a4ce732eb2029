// Temporary directories and small file helpers for tests.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/file_identity.h"

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with its contents at the end.
// With `enter`, it is also the current directory until the end.
class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool entered_;
};

// The names in `directory`, without its path.
std::set<std::string> NamesIn(const std::filesystem::path& directory);

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Which file `path` leads to now, as the survey tells the file it read; none when nothing is
// there.
std::optional<support::FileIdentity> IdentityOf(const std::filesystem::path& path);

// A shell script `name` in `directory`, made executable (a stand-in for an archiver).
void WriteScript(const std::filesystem::path& directory, std::string_view name,
                 std::string_view body);

// The folder of real archives named by UPDESC_CORPUS_DIR (the environment, else the CMake cache
// variable of that name), or nothing when it is not set or not a folder.
std::optional<std::filesystem::path> CorpusDirectory();

// A real archive of the corpus; only for tests that skip without it.
std::filesystem::path CorpusFile(std::string_view relative);

}  // namespace testing_support
