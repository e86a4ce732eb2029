// Runs a fuzz target over committed inputs as an ordinary program, with any compiler: every file
// of the folders (or the files) named on the command line, in name order. A broken promise
// aborts, as under libFuzzer; the run fails when it finds no input at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsOf(const fs::path& given) {
  if (!fs::is_directory(given)) return {given};
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(given)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// An input in a buffer of exactly its length, as libFuzzer hands it out: a byte read past the
// end is outside the allocation, where AddressSanitizer sees it.
struct Input {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// Ends the run when the file cannot be read whole.
Input Read(const fs::path& file) {
  const std::size_t size = fs::file_size(file);
  Input input{std::make_unique_for_overwrite<std::uint8_t[]>(size), size};
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(input.bytes.get()), static_cast<std::streamsize>(size));
  if (!in || in.peek() != std::ifstream::traits_type::eof()) {
    std::fprintf(stderr, "cannot read %s whole\n", file.c_str());
    std::exit(1);
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& file : InputsOf(argv[i])) {
      const Input input = Read(file);
      LLVMFuzzerTestOneInput(input.bytes.get(), input.size);
      ++replayed;
    }
  }
  std::printf("%zu inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
