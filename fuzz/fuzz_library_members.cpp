// The libarchive reader over arbitrary file bytes, through VisitLibraryMembers as the survey reads
// a 7Z or a TAR: the first input byte picks the reading (7Z; TAR plain, gzip, bzip2 or xz), the
// rest is the file, held in memory and read through the system layer. Checks what the survey
// relies on: a status of the list, a reason exactly when the status is not kRead, the file read
// (never "cannot open") within the time limit, every member's name a C string read whole, and the
// file closed afterwards.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "archive/libarchive_members.h"
#include "fuzz/scratch.h"
#include "support/errors.h"

namespace {

using archive::LibraryFilter;
using archive::LibraryFormat;
using archive::LibraryReading;
using archive::LibraryStatus;
using fuzz::Require;

// In the order of the seeds' first bytes.
constexpr LibraryReading kReadings[] = {
    {LibraryFormat::kSevenZip},
    {LibraryFormat::kTar},
    {LibraryFormat::kTar, LibraryFilter::kGzip},
    {LibraryFormat::kTar, LibraryFilter::kBzip2},
    {LibraryFormat::kTar, LibraryFilter::kXz},
};

// Far above libFuzzer's timeout: an input that runs out of time is a hang, not a status.
constexpr int kSeconds = 3600;

void Visit(const std::string& path, LibraryReading reading) {
  const archive::LibraryResult result = archive::VisitLibraryMembers(
      path, reading, kSeconds, [] { return true; },
      [](const archive::LibraryMember& member) {
        // Every byte of the name is read (the sanitizers watch those reads).
        Require(member.name.find('\0') == std::string_view::npos, "a name holding a NUL");
      });
  const auto status = result.status;
  Require(status == LibraryStatus::kRead || status == LibraryStatus::kNotOfItsType ||
              status == LibraryStatus::kEncrypted || status == LibraryStatus::kDamaged,
          "a status other than read, not of its type, encrypted or damaged");
  Require(result.reason.empty() == (status == LibraryStatus::kRead),
          "a reason given for a whole read, or none for a failure");
  Require(fuzz::MemoryFile::OpenCount() == 0, "the archive left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const LibraryReading reading = kReadings[data[0] % std::size(kReadings)];
  const std::string path = fuzz::WriteInput("MEMBERS.ARC", data + 1, size - 1);
  try {
    Visit(path, reading);
  } catch (const support::RunTimeError& error) {
    fuzz::Unexpected(error);
  }
  return 0;
}
