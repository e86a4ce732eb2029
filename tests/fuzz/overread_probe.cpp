// A fuzz target that reads the byte just past its input, for the test that the replay driver
// hands out buffers of exactly an input's length: under AddressSanitizer that read is an error.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const volatile std::uint8_t past = data[size];
  static_cast<void>(past);
  return 0;
}
