// Files of several GiB that cost no disk: the bytes a test needs, written at far offsets, with
// holes between them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct SparsePiece {
  std::uint64_t at;  // 0-based offset in the file
  std::string bytes;
};

// Writes a new file holding `pieces` at their offsets and holes elsewhere, its length the end of
// the last piece. False, with nothing left behind, when the file system fills holes with blocks.
bool WriteSparseFile(const std::filesystem::path& path, const std::vector<SparsePiece>& pieces);

}  // namespace testing_support
