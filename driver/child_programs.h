// Starting the archivers: candidate programs tried in order, and the archive's path handed over
// so that nothing in an uploaded name can act as an option or a pattern.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

struct Candidate {
  std::string program;
  std::vector<std::string> arguments;
};

// Starts the first candidate found on PATH, standard output to `stdout_file` (or discarded when
// empty), with the limits for archivers, and returns its place in `candidates`. When none is
// installed, says so on standard error, leaves an empty `stdout_file` as a shell's redirection
// would, and returns nothing.
std::optional<std::size_t> RunFirstAvailable(const std::vector<Candidate>& candidates,
                                             std::string_view stdout_file);

// The archive's path as an archiver argument. Holds a private link while alive when the name
// has characters that archivers expand themselves (*, ?, [, ]); a leading "-" becomes "./-".
class ArchiveArgument {
 public:
  explicit ArchiveArgument(std::string_view caller_path);
  ~ArchiveArgument();
  ArchiveArgument(const ArchiveArgument&) = delete;
  ArchiveArgument& operator=(const ArchiveArgument&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string private_directory_;
};

}  // namespace driver
