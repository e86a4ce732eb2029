// Sparse files written piece by piece, after a probe that the file system keeps holes.
#include "testing/sparse_file.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

void WritePieces(const fs::path& path, const std::vector<SparsePiece>& pieces) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const SparsePiece& piece : pieces) {
    out.seekp(static_cast<std::streamoff>(piece.at));
    out.write(piece.bytes.data(), static_cast<std::streamsize>(piece.bytes.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A 64 MiB hole that takes less than 1 MiB of blocks.
bool KeepsHoles(const fs::path& path) {
  constexpr std::uint64_t kHole = 64 << 20;
  WritePieces(path, {{kHole, "x"}});
  struct stat status {};
  const bool sparse = stat(path.c_str(), &status) == 0 && status.st_blocks * 512 < (1 << 20);
  fs::remove(path);
  return sparse;
}

}  // namespace

bool WriteSparseFile(const fs::path& path, const std::vector<SparsePiece>& pieces) {
  if (!KeepsHoles(path)) return false;
  WritePieces(path, pieces);
  return true;
}

}  // namespace testing_support
