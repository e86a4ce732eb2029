// The ZIP authenticity probe over arbitrary file bytes: the tag is two bytes or nothing, and
// the probe leaves no file of its own open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch.h"
#include "support/errors.h"
#include "support/files.h"
#include "zipav/authenticity_tag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteInput("PROBE.ZIP", data, size);
  try {
    const std::string tag = zipav::ZipAvTag(path);
    fuzz::Require(tag.empty() || tag.size() == 2, "a tag of neither 0 nor 2 bytes");
  } catch (const support::RunTimeError& error) {
    fuzz::Unexpected(error);
  }
  fuzz::Require(support::OpenFileCount() == 0, "a file left open by the probe");
  return 0;
}
