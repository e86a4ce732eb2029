// Finding a ZIP's central directory from the end of the file: the end record searched back over
// its comment, then the ZIP64 end record through its locator. A few reads, once an archive.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "archive/archive.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"
#include "support/bytes.h"
#include "support/files.h"

namespace archive {

namespace {

// Up to `count` bytes at the 0-based `offset`, which lies within the file.
void ReadAtOffset(ArchiveSession& session, std::uint64_t offset, std::size_t count,
                  std::string& bytes) {
  support::SeekTo(session.ArchiveFile, support::PositionOf(static_cast<std::int64_t>(offset)));
  support::ReadBytesInto(session.ArchiveFile, static_cast<int>(count), bytes);
}

bool SignatureAt(ArchiveSession& session, std::uint64_t offset, std::string_view signature) {
  std::string bytes;
  ReadAtOffset(session, offset, signature.size(), bytes);
  return bytes == signature;
}

// The ZIP64 end record the locator in front of the end record names, where it is at its
// stated offset or, the stated offset counting from a stub's start, just in front of the
// locator; the directory's extent and where the records after the directory start.
std::optional<std::pair<DirectoryExtent, std::uint64_t>> Zip64End(ArchiveSession& session,
                                                                  std::uint64_t locator_offset,
                                                                  std::uint64_t stated) {
  std::string record;
  for (std::uint64_t at : {stated, locator_offset - Zip64EndLayout::kFixedLength}) {
    if (at > locator_offset || locator_offset - at < Zip64EndLayout::kFixedLength) continue;
    ReadAtOffset(session, at, Zip64EndLayout::kFixedLength, record);
    if (auto extent = zip_directory::Zip64EndExtent(support::AsBytes(record))) {
      return std::pair{*extent, at};
    }
  }
  return std::nullopt;
}

}  // namespace

// The directory ends where the end records start; it starts its stated size before that, where
// a stub in front moves it from its stated offset, else at that offset.
CentralDirectory FindCentralDirectory(ArchiveSession& session) {
  const auto length = static_cast<std::uint64_t>(support::FileLength(session.ArchiveFile));
  const std::uint64_t tail_start =
      length > zip_directory::kTailLength ? length - zip_directory::kTailLength : 0;
  std::string tail;
  ReadAtOffset(session, tail_start, length - tail_start, tail);
  const ByteView tail_bytes = support::AsBytes(tail);
  const std::optional<std::size_t> end_at = zip_directory::EndRecordAt(tail_bytes);
  if (!end_at) return {};
  DirectoryExtent extent = zip_directory::EndRecordExtent(tail_bytes.subspan(*end_at));
  std::uint64_t records_start = tail_start + *end_at;
  if (*end_at >= Zip64LocatorLayout::kLength) {
    const std::size_t locator_at = *end_at - Zip64LocatorLayout::kLength;
    if (auto stated = zip_directory::Zip64EndOffset(tail_bytes.subspan(locator_at))) {
      if (auto zip64 = Zip64End(session, tail_start + locator_at, *stated)) {
        std::tie(extent, records_start) = *zip64;
      }
    }
  }
  CentralDirectory found{true, std::nullopt};
  std::optional<std::uint64_t> moved;
  if (extent.size <= records_start) moved = records_start - extent.size;
  for (std::optional<std::uint64_t> at : {moved, std::optional{extent.offset}}) {
    if (at && *at < records_start && SignatureAt(session, *at, ZipCentralLayout::kSignatureBytes)) {
      found.first_header = support::PositionOf(static_cast<std::int64_t>(*at));
      break;
    }
  }
  return found;
}

}  // namespace archive
