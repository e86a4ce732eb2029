// RAR 5: the marker, then blocks of variable-length fields up to the end block. File blocks are
// the members, read whole; service blocks (comments, recovery records, quick-open data) are
// stepped over by their sizes. Solid archives are walked as any other.
#include <algorithm>

#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"

namespace archive {

using B = Rar5BlockLayout;
using F = Rar5FileLayout;
using E = Rar5ExtraLayout;

namespace {

// Reads fields one after another from `at`, none past the bytes it is given; each read is false,
// leaving the place, when its field is not all there.
class FieldCursor {
 public:
  FieldCursor(ByteView b, std::size_t at) : bytes_(b), at_(at) {}

  bool Vint(std::uint64_t& value) { return support::ReadVint(bytes_, at_, value); }
  bool U32(std::uint32_t& value) { return Fixed(support::U32At(bytes_, at_), value); }
  bool U64(std::uint64_t& value) { return Fixed(support::U64At(bytes_, at_), value); }
  std::size_t at() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  template <typename Unsigned>
  bool Fixed(std::optional<Unsigned> read, Unsigned& value) {
    if (!read) return false;
    value = *read;
    at_ += sizeof value;
    return true;
  }

  ByteView bytes_;
  std::size_t at_;
};

// A Windows time (100 ns since 1601) as a Unix time, within what 32 bits hold.
std::uint32_t UnixTimeOf(std::uint64_t windows_time) {
  const std::uint64_t seconds = windows_time / E::kWindowsTicksPerSecond;
  if (seconds <= E::kWindowsEpochToUnix) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(seconds - E::kWindowsEpochToUnix, UINT32_MAX));
}

// The modification time of the time record whose data `data` reads, where it has one.
std::optional<std::uint32_t> RecordedTime(FieldCursor data) {
  std::uint64_t flags = 0;
  if (!data.Vint(flags) || (flags & E::kModifiedFlag) == 0) return std::nullopt;
  if ((flags & E::kUnixTimesFlag) != 0) {
    std::uint32_t unix_time = 0;
    if (!data.U32(unix_time)) return std::nullopt;
    return unix_time;
  }
  std::uint64_t windows_time = 0;
  if (!data.U64(windows_time)) return std::nullopt;
  return UnixTimeOf(windows_time);
}

// What a decoding reads: what the walk needs of every member (name, sizes, date, where the next
// block is), or with it the member's facts (its CRC, encryption, kind), which only FILE_ID.DIZ is
// asked for.
enum class Reading { kWalk, kFacts };

// Takes the extra records of the extra area `area` into `d`, for the walk up to the time record;
// false when a record's size runs past the area.
template <Reading kReading>
bool TakeRecords(ByteView area, Rar5Format::Decoded& d) {
  std::size_t at = 0;
  while (at < area.size()) {
    FieldCursor sizing(area, at);
    std::uint64_t size = 0;
    if (!sizing.Vint(size) || size == 0 || size > sizing.left()) return false;
    const ByteView record = area.first(sizing.at() + static_cast<std::size_t>(size));
    FieldCursor data(record, sizing.at());
    std::uint64_t type = 0;
    if (!data.Vint(type)) return false;
    if (type == E::kTimeType) {
      if (const std::optional<std::uint32_t> time = RecordedTime(data)) d.date.value = *time;
      if constexpr (kReading == Reading::kWalk) return true;
    }
    d.encrypted |= type == E::kEncryptionType;
    d.not_regular |= type == E::kRedirectionType;
    at = record.size();
  }
  return true;
}

// The fields of a file block, from the whole header `header`, from `at` up to its extra area at
// `extra`; false when one of them is not there before it.
template <Reading kReading>
bool TakeFileFields(ByteView header, std::size_t at, std::size_t extra, Rar5Format::Decoded& d) {
  FieldCursor cursor(header.first(extra), at);
  std::uint64_t flags = 0, size = 0, attributes = 0, compression = 0, host = 0, name_length = 0;
  if (!cursor.Vint(flags) || !cursor.Vint(size) || !cursor.Vint(attributes)) return false;
  std::uint32_t unix_time = 0, crc = 0;
  if ((flags & F::kUnixTimeFlag) != 0 && !cursor.U32(unix_time)) return false;
  if ((flags & F::kCrcFlag) != 0 && !cursor.U32(crc)) return false;
  if (!cursor.Vint(compression) || !cursor.Vint(host) || !cursor.Vint(name_length) ||
      name_length > cursor.left()) {
    return false;
  }
  d.name = support::TextAt(header, cursor.at(), static_cast<std::size_t>(name_length));
  d.sizes.original = (flags & F::kUnknownSizeFlag) != 0 ? 0 : size;
  d.date.value = unix_time;
  if constexpr (kReading == Reading::kFacts) {
    if ((flags & F::kCrcFlag) != 0) d.crc = crc;
    d.not_regular = (flags & F::kDirectoryFlag) != 0 ||
                    (host == F::kUnixHost && UnixModeNotRegular(attributes));
  }
  return true;
}

// Blocks of other types than the main, file and service ones, and fields that run past their
// header, are no blocks: the end block, bytes after the archive, or damage.
template <Reading kReading>
Rar5Format::Decoded DecodeFor(ByteView b) {
  using Decoded = Rar5Format::Decoded;
  Decoded d;
  const std::optional<support::Vint> size = support::VintAt(b, B::kHeaderSize);
  if (!size || size->value < B::kShortestHeader || size->value > kLongestRar5Header) return d;
  const std::size_t header_length =
      B::kHeaderSize + size->length + static_cast<std::size_t>(size->value);
  const ByteView header = b.first(std::min(b.size(), header_length));
  FieldCursor cursor(header, B::kHeaderSize + size->length);
  std::uint64_t type = 0, flags = 0, extra_size = 0;
  if (!cursor.Vint(type) || !cursor.Vint(flags)) return d;
  if ((flags & B::kExtraFlag) != 0 && !cursor.Vint(extra_size)) return d;
  if ((flags & B::kDataFlag) != 0 && !cursor.Vint(d.data_size)) return d;
  if (type < B::kMainType || type > B::kServiceType || extra_size > cursor.left()) return d;
  d.end = false;
  d.header_length = header_length;
  d.sizes.compressed = d.data_size;
  if (type != B::kFileType) {
    d.held = true;
    return d;
  }
  // A file block is read whole.
  if (b.size() < header_length) return d;
  const std::size_t extra = header_length - static_cast<std::size_t>(extra_size);
  if (!TakeFileFields<kReading>(header, cursor.at(), extra, d) ||
      !TakeRecords<kReading>(header.subspan(extra), d)) {
    return Decoded{};
  }
  d.held = true;
  return d;
}

}  // namespace

Rar5Format::Decoded Rar5Format::Decode(ByteView b) { return DecodeFor<Reading::kWalk>(b); }

std::optional<std::int64_t> Rar5Format::Next(const Decoded& d, std::int64_t position) {
  return field_reads::Advance(position, static_cast<std::uint32_t>(d.header_length), d.data_size);
}

bool Rar5Format::HasSignature(ByteView b) {
  return support::BytesEqualAt(b, B::kSignature, B::kSignatureBytes);
}

Refusal Rar5Format::RefusalOf(ByteView b) {
  if (!HasSignature(b)) return Refusal::kNone;
  const ByteView first = b.subspan(B::kSignatureBytes.size());
  const std::optional<support::Vint> size = support::VintAt(first, B::kHeaderSize);
  if (!size) return Refusal::kNone;
  const std::optional<support::Vint> type = support::VintAt(first, B::kHeaderSize + size->length);
  if (type && type->value == B::kEncryptionType) return Refusal::kEncryptedList;
  return Refusal::kNone;
}

// A file block held in part: its length, to be read again whole.
std::size_t Rar5Format::WholeLength(ByteView b) {
  const std::optional<support::Vint> size = support::VintAt(b, B::kHeaderSize);
  if (!size || size->value > kLongestRar5Header) return 0;
  const std::optional<support::Vint> type = support::VintAt(b, B::kHeaderSize + size->length);
  if (!type || type->value != B::kFileType) return 0;
  return B::kHeaderSize + size->length + static_cast<std::size_t>(size->value);
}

// The member's facts are asked of FILE_ID.DIZ alone: read apart from the walk, not inlined into
// every loop that asks them.
[[gnu::noinline]] StoredCheck Rar5Format::CheckOf(ByteView b) {
  const Decoded d = DecodeFor<Reading::kFacts>(b);
  if (!d.crc) return {};
  return {StoredCheck::Kind::kCrc32, *d.crc};
}

[[gnu::noinline]] bool Rar5Format::Encrypted(ByteView b) {
  return DecodeFor<Reading::kFacts>(b).encrypted;
}

// A header whose extra area is damaged is taken for no regular file.
[[gnu::noinline]] bool Rar5Format::NotRegular(ByteView b) {
  const Decoded d = DecodeFor<Reading::kFacts>(b);
  return d.not_regular || !d.held;
}

}  // namespace archive
