#include "testing/files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir(bool enter) : entered_(enter) {
  std::string pattern = (fs::temp_directory_path() / "updesc-test-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = fs::path(pattern);
  if (entered_) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Uses the error-code overloads throughout, since an exception leaving a destructor would end
  // the program.
  if (entered_) fs::current_path(previous_, ignored);
  // Tests may leave read-only directories behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Permissions are widened before the iterator steps into the directory. Symlinks are left out
    // because the change would reach their targets, perhaps outside path_.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // The walk covers only what lies below path_, so path_ itself comes separately.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::set<std::string> NamesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<support::FileIdentity> IdentityOf(const fs::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return support::FileIdentity{.device = static_cast<std::uint64_t>(status.st_dev),
                               .inode = static_cast<std::uint64_t>(status.st_ino)};
}

void WriteScript(const fs::path& directory, std::string_view name, std::string_view body) {
  fs::path script = directory / name;
  WriteFile(script, "#!/bin/sh\n" + std::string(body));
  // Replaces the mode with 0755.
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

std::optional<fs::path> CorpusDirectory() {
  const char* from_environment = std::getenv("UPDESC_CORPUS_DIR");
  // A variable set to nothing counts as unset and gives way to the built-in default.
  const fs::path folder = from_environment != nullptr && *from_environment != '\0'
                              ? fs::path(from_environment)
                              : fs::path(UPDESC_CORPUS_DIR_DEFAULT);
  std::error_code unreadable;
  if (folder.empty() || !fs::is_directory(folder, unreadable)) return std::nullopt;
  return folder;
}

fs::path CorpusFile(std::string_view relative) {
  // Without a corpus this is just `relative`, resolved against the current directory.
  return CorpusDirectory().value_or(fs::path()) / relative;
}

}  // namespace testing_support
