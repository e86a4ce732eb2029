// The backward search for the end of central directory record, and the reads that lead from it
// to the extra field of the first central directory entry, at the offsets of
// archive/zip_records.h.
#include "zipav/authenticity_tag.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "archive/zip_records.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/names.h"
#include "support/text.h"

namespace zipav {

namespace {

using End = archive::ZipEndLayout;
using Central = archive::ZipCentralLayout;

constexpr std::int64_t kWindowLength = 1024;
constexpr int kTagWidth = 2;

// The field at `offset` of a record whose first byte is at 1-based `record`. ReadAt starts one
// byte early (at the offset of its position, taken for a position), so it is handed the position
// after the field's. Empty when the field lies before the first byte of the file.
std::string ReadField(int file, std::int64_t record, std::int64_t offset, int width) {
  const std::int64_t field = record + offset;
  if (field < 1) return {};
  return ReadAt(file, support::PositionOf(field), width);
}

// The 1-based position of the end record's signature. Windows of 1024 bytes start at positions
// L - 1024, L - 2048, ... down to 0, which reads from position 1: the last byte of a longer file
// is never searched, a signature across two windows is not found, and the leftmost one inside a
// window wins. This placement is part of what the probe reports and is kept as it is.
std::optional<std::int64_t> FindEndRecord(int file) {
  const std::int64_t length = support::FileLength(file);
  const int window_length = static_cast<int>(std::min(length, kWindowLength));
  for (std::int64_t w = std::max<std::int64_t>(length - kWindowLength, 0); w >= 0;
       w -= kWindowLength) {
    const std::int64_t start = w == 0 ? 1 : w;
    support::SeekTo(file, start);
    const std::string window = support::ReadBytes(file, window_length);
    const int found = support::FindFrom(1, window, End::kSignatureBytes);
    if (found > 0) return start + support::OffsetOf(found);
  }
  return std::nullopt;
}

// The stored offset of the central directory; absent when there is no end record or the file
// ends inside the field.
std::optional<std::int32_t> DirectoryOffset(int file) {
  const std::optional<std::int64_t> end_record = FindEndRecord(file);
  if (!end_record) return std::nullopt;
  const std::string field = ReadField(file, *end_record, End::kDirectoryOffset, 4);
  return support::I32At(support::AsBytes(field), 0);
}

// The first extra block's header ID of the central header at 1-based `header`; empty when the
// file does not hold the bytes needed.
std::string FirstExtraTag(int file, std::int64_t header) {
  const std::string name_field = ReadField(file, header, Central::kNameLength, 2);
  const std::string extra_field = ReadField(file, header, Central::kExtraLength, 2);
  const std::optional<std::int16_t> name_length = support::I16At(support::AsBytes(name_field), 0);
  const std::optional<std::int16_t> extra_length = support::I16At(support::AsBytes(extra_field), 0);
  if (!name_length || !extra_length) return {};
  if (*extra_length <= 0) return support::BytesFromInt16(0);
  // A negative name length moves the read backwards, possibly before the file's first byte.
  std::string tag = ReadField(file, header, std::int64_t{Central::kName} + *name_length, kTagWidth);
  if (!support::Holds(support::AsBytes(tag), 0, kTagWidth)) return {};
  return tag;
}

}  // namespace

std::string ZipAvTag(std::string_view name) {
  // Opening for binary access would create a missing file.
  if (!support::FileExists(name)) return {};
  std::optional<std::int32_t> directory_offset;
  {
    const support::OpenedFile file(support::FreeFileNumber(), name, support::FileMode::kBinary);
    directory_offset = DirectoryOffset(file.number());
  }
  if (!directory_offset) return {};
  // FFFFFFFFh gives position 0 and is still followed; anything lower is no probe.
  const std::int64_t header = support::PositionOf(*directory_offset);
  if (header < 0) return {};
  const support::OpenedFile file(support::FreeFileNumber(), name, support::FileMode::kBinary);
  return FirstExtraTag(file.number(), header);
}

std::string ReadAt(int file_number, std::int64_t position, int count) {
  // The position is taken for an offset, so the read starts one byte early, as the probe always
  // has; below 2 that lies before the first byte, which SeekTo refuses.
  support::SeekTo(file_number, position < 2 ? 0 : support::OffsetOf(position));
  return support::ReadBytes(file_number, count);
}

}  // namespace zipav
