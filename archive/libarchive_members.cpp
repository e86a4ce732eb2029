// Member headers through libarchive: the archive file read in large blocks, through support's
// file layer, by callbacks that also keep the time limit, since a compressed TAR must be unpacked
// to find its headers.
#include "archive/libarchive_members.h"

// What libarchive's headers include, first, so that it is declared here at the top level.
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "support/read_only_file.h"

// libarchive names its handle `struct archive`, which is this library's namespace: its
// declarations are kept in a namespace of their own.
namespace libarchive {
#include <archive.h>
#include <archive_entry.h>
}  // namespace libarchive

namespace archive {

namespace {

namespace la = libarchive;
using Reader = la::archive;
using Entry = la::archive_entry;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlockBytes = 1 << 16;

// The one place where a type's reading becomes libarchive's readers: exactly these, so that no
// format is taken from the content alone.
void AllowOnly(Reader* reader, LibraryReading reading) {
  switch (reading.format) {
    case LibraryFormat::kSevenZip:
      la::archive_read_support_format_7zip(reader);
      break;
    case LibraryFormat::kTar:
      la::archive_read_support_format_tar(reader);
      break;
  }
  switch (reading.filter) {
    case LibraryFilter::kNone:
      break;
    case LibraryFilter::kGzip:
      la::archive_read_support_filter_gzip(reader);
      break;
    case LibraryFilter::kBzip2:
      la::archive_read_support_filter_bzip2(reader);
      break;
    case LibraryFilter::kXz:
      la::archive_read_support_filter_xz(reader);
      break;
    case LibraryFilter::kCompress:
      la::archive_read_support_filter_compress(reader);
      break;
  }
}

int FilterCode(LibraryFilter filter) {
  switch (filter) {
    case LibraryFilter::kGzip:
      return ARCHIVE_FILTER_GZIP;
    case LibraryFilter::kBzip2:
      return ARCHIVE_FILTER_BZIP2;
    case LibraryFilter::kXz:
      return ARCHIVE_FILTER_XZ;
    case LibraryFilter::kCompress:
      return ARCHIVE_FILTER_COMPRESS;
    case LibraryFilter::kNone:
      break;
  }
  return ARCHIVE_FILTER_NONE;
}

// Without a filter that claims the data libarchive reads it as it is: a .TGZ that is a plain TAR
// (or a .TAR that is compressed twice over) would pass unless the chain is checked.
bool FiltersAre(Reader* reader, LibraryFilter filter) {
  if (filter == LibraryFilter::kNone) return la::archive_filter_count(reader) == 1;
  return la::archive_filter_count(reader) == 2 &&
         la::archive_filter_code(reader, 0) == FilterCode(filter);
}

struct ReaderDeleter {
  void operator()(Reader* reader) const { la::archive_read_free(reader); }
};

// The callbacks' state: the file, where the next read starts, its block, and why a read was
// refused.
struct Source {
  explicit Source(const std::string& path) : file(path) {}

  support::ReadOnlyFile file;
  std::int64_t offset = 0;
  std::vector<char> block = std::vector<char>(kBlockBytes);
  Clock::time_point deadline;
  const std::function<bool()>* keep_going = nullptr;
  bool out_of_time = false;
  int read_errno = 0;
};

la::la_ssize_t ReadBlock(Reader*, void* data, const void** buffer) {
  auto& source = *static_cast<Source*>(data);
  if (Clock::now() >= source.deadline || !(*source.keep_going)()) {
    source.out_of_time = true;
    return -1;
  }
  const std::int64_t got =
      source.file.ReadAtOffset(source.offset, source.block.data(), source.block.size());
  if (got < 0) {
    source.read_errno = errno != 0 ? errno : EIO;
    return -1;
  }
  source.offset += got;
  *buffer = source.block.data();
  return static_cast<la::la_ssize_t>(got);
}

// A place before the start of the file, or past the largest offset, is refused.
la::la_int64_t SeekTo(Reader*, void* data, la::la_int64_t offset, int whence) {
  auto& source = *static_cast<Source*>(data);
  std::int64_t from = 0;
  if (whence == SEEK_CUR) from = source.offset;
  if (whence == SEEK_END) from = source.file.Length();
  if (from < 0 || offset < -from || offset > std::numeric_limits<std::int64_t>::max() - from) {
    return ARCHIVE_FATAL;
  }
  source.offset = from + offset;
  return source.offset;
}

// A skip past the end is taken whole: the read there finds nothing, and libarchive says the
// archive is cut short.
la::la_int64_t SkipAhead(Reader* reader, void* data, la::la_int64_t request) {
  return SeekTo(reader, data, request, SEEK_CUR) < 0 ? 0 : request;
}

std::string ReasonOf(Reader* reader, std::string_view otherwise) {
  const char* text = la::archive_error_string(reader);
  return text != nullptr && *text != '\0' ? std::string(text) : std::string(otherwise);
}

// Why a read of the archive stopped, from the callbacks' notes before libarchive's words. Only an
// opened reader may be asked about encryption: after a failed open it points at no format.
enum class Stage : std::uint8_t { kOpening, kOpened };

LibraryResult Failure(Reader* reader, const Source& source, LibraryStatus status, Stage stage) {
  if (source.out_of_time) return {LibraryStatus::kOutOfTime, "the time limit ran out"};
  if (source.read_errno != 0) return {LibraryStatus::kCannotOpen, std::strerror(source.read_errno)};
  if (stage == Stage::kOpened && la::archive_read_has_encrypted_entries(reader) > 0) {
    status = LibraryStatus::kEncrypted;
  }
  return {status, ReasonOf(reader, "its headers end early")};
}

LibraryMember MemberOf(Entry* entry) {
  LibraryMember member;
  if (const char* name = la::archive_entry_pathname(entry)) member.name = name;
  if (la::archive_entry_size_is_set(entry) != 0 && la::archive_entry_size(entry) > 0) {
    member.unpacked_size = static_cast<std::uint64_t>(la::archive_entry_size(entry));
  }
  if (la::archive_entry_mtime_is_set(entry) != 0) member.modified = la::archive_entry_mtime(entry);
  const auto type = la::archive_entry_filetype(entry);
  // A hard link's own type is that of the file it names, mostly a regular one.
  member.not_regular =
      (type != 0 && type != AE_IFREG) || la::archive_entry_hardlink(entry) != nullptr;
  return member;
}

LibraryResult VisitAll(Reader* reader, const Source& source,
                       const std::function<void(const LibraryMember&)>& visit) {
  for (;;) {
    Entry* entry = nullptr;
    const int got = la::archive_read_next_header(reader, &entry);
    if (got == ARCHIVE_EOF) return {};
    // A warning (a name not shown in this locale, an unknown extension) leaves the member whole.
    if (got < ARCHIVE_WARN) return Failure(reader, source, LibraryStatus::kDamaged, Stage::kOpened);
    visit(MemberOf(entry));
  }
}

}  // namespace

LibraryResult VisitLibraryMembers(const std::string& path, LibraryReading reading, int seconds,
                                  const std::function<bool()>& keep_going,
                                  const std::function<void(const LibraryMember&)>& visit) {
  Source source(path);
  if (source.file.OpenError() != 0) {
    return {LibraryStatus::kCannotOpen, std::strerror(source.file.OpenError())};
  }
  source.deadline = Clock::now() + std::chrono::seconds(seconds);
  source.keep_going = &keep_going;

  const std::unique_ptr<Reader, ReaderDeleter> reader(la::archive_read_new());
  if (!reader) return {LibraryStatus::kCannotOpen, "out of memory"};
  AllowOnly(reader.get(), reading);
  la::archive_read_set_callback_data(reader.get(), &source);
  la::archive_read_set_read_callback(reader.get(), ReadBlock);
  la::archive_read_set_seek_callback(reader.get(), SeekTo);
  la::archive_read_set_skip_callback(reader.get(), SkipAhead);
  if (la::archive_read_open1(reader.get()) != ARCHIVE_OK) {
    // Data that no reader of the type claims (EILSEQ, libarchive's ARCHIVE_ERRNO_FILE_FORMAT), or
    // a compressed stream cut short as it is tried.
    const bool unclaimed = la::archive_errno(reader.get()) == EILSEQ;
    return Failure(reader.get(), source,
                   unclaimed ? LibraryStatus::kNotOfItsType : LibraryStatus::kDamaged,
                   Stage::kOpening);
  }
  if (!FiltersAre(reader.get(), reading.filter)) {
    return {LibraryStatus::kNotOfItsType, "it is compressed otherwise than its name says"};
  }
  LibraryResult result = VisitAll(reader.get(), source, visit);
  result.file = source.file.Identity();
  return result;
}

}  // namespace archive
