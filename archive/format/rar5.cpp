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

// ---- Reading fields in order ----
// A header is read as runs of fields, each up to a limit: the block's own fields up to the
// header's end, the file's up to its extra area, each record's up to the record's end. Two
// readers read them alike: one checks every field against the limit; the other, for bytes held
// well past the header (nearly every header the walk reads), takes the short fields unchecked
// and is asked once after a run whether the run kept within its limit. Each read is false,
// leaving the place, when its field is not all there.

// The reader that checks every field against `limit` and the bytes held.
class CheckedFields {
 public:
  CheckedFields(ByteView b, std::size_t at, std::size_t limit)
      : bytes_(b.first(std::min(b.size(), limit))), at_(at) {}

  bool Vint(std::uint64_t& value) { return support::ReadVint(bytes_, at_, value); }
  // Steps over a vint whose value is not needed.
  bool SkipVint() {
    std::uint64_t unread = 0;
    return Vint(unread);
  }
  bool U32(std::uint32_t& value) { return Fixed(support::U32At(bytes_, at_), value); }
  bool U64(std::uint64_t& value) { return Fixed(support::U64At(bytes_, at_), value); }
  bool Skip(std::size_t width) {
    if (!support::Holds(bytes_, at_, width)) return false;
    at_ += width;
    return true;
  }
  // Every field read so far ended within the limit.
  bool Within() const { return true; }
  std::size_t at() const { return at_; }
  // What is left up to the limit, once Within().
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

// A run reads at most this many vints before it is asked Within() (the file's: flags, size,
// attributes, compression information, host, name length).
constexpr std::size_t kLongestRun = 6;
// The longest vint a run takes unchecked (values below 2^21: the sizes of members up to 2 MB).
constexpr std::size_t kShortVint = 3;
// Before its n-th vint (from 0) a run stands at most n * kShortVint bytes past its limit, and
// reads at most kShortVint bytes there: the bytes held must run this far past every limit.
constexpr std::size_t kRunSlack = kShortVint * kLongestRun;

// The reader for bytes held at least kRunSlack past the limit: a vint of up to kShortVint bytes
// is taken unchecked; a longer one and the fixed fields are checked, and fail once the run has
// gone past its limit, so that no read goes farther.
class RunFields {
 public:
  RunFields(ByteView b, std::size_t at, std::size_t limit)
      : start_(b.data()), at_(b.data() + at), limit_(b.data() + std::min(b.size(), limit)) {}

  bool Vint(std::uint64_t& value) {
    static_assert(kShortVint == 3);
    const std::uint64_t first = at_[0];
    if (first < 0x80) [[likely]] {
      value = first;
      at_ += 1;
      return true;
    }
    const std::uint64_t second = at_[1];
    if (second < 0x80) {
      value = (first & 0x7F) | second << 7;
      at_ += 2;
      return true;
    }
    const std::uint64_t third = at_[2];
    if (third < 0x80) {
      value = (first & 0x7F) | (second & 0x7F) << 7 | third << 14;
      at_ += 3;
      return true;
    }
    return Checked([&](CheckedFields& fields) { return fields.Vint(value); });
  }
  bool SkipVint() {
    const std::size_t length = at_[0] < 0x80 ? 1 : at_[1] < 0x80 ? 2 : at_[2] < 0x80 ? 3 : 0;
    if (length == 0) [[unlikely]] {
      return Checked([](CheckedFields& fields) { return fields.SkipVint(); });
    }
    at_ += length;
    return true;
  }
  bool U32(std::uint32_t& value) {
    return Checked([&](CheckedFields& fields) { return fields.U32(value); });
  }
  bool U64(std::uint64_t& value) {
    return Checked([&](CheckedFields& fields) { return fields.U64(value); });
  }
  bool Skip(std::size_t width) {
    if (!Within() || left() < width) return false;
    at_ += width;
    return true;
  }
  bool Within() const { return at_ <= limit_; }
  std::size_t at() const { return static_cast<std::size_t>(at_ - start_); }
  std::size_t left() const { return static_cast<std::size_t>(limit_ - at_); }

 private:
  // `read` made by the checked reader from here.
  template <typename Read>
  bool Checked(Read read) {
    if (!Within()) return false;
    const ByteView to_limit(start_, limit_);
    CheckedFields fields(to_limit, at(), to_limit.size());
    if (!read(fields)) return false;
    at_ = start_ + fields.at();
    return true;
  }

  const std::uint8_t* start_;
  const std::uint8_t* at_;
  const std::uint8_t* limit_;
};

// ---- The header's fields ----

// What a decoding reads: what the walk needs of every member (name, sizes, date, where the next
// block is), or with it the member's facts (its CRC, encryption, kind), which only FILE_ID.DIZ is
// asked for.
enum class Reading { kWalk, kFacts };

// The member's facts, read apart from the walk.
struct Facts {
  bool held = false;  // the header's fields are all there
  std::optional<std::uint32_t> crc;
  bool encrypted = false;    // an encryption record
  bool not_regular = false;  // a directory, a redirection record, a Unix mode of another kind
};

// Takes the modification time of the time record whose data `data` reads, where it has one, as
// the field stores it.
template <typename Fields>
void TakeRecordedTime(Fields data, StoredDate& date) {
  std::uint64_t flags = 0;
  if (!data.Vint(flags) || !data.Within()) return;
  const std::uint64_t kind = flags & (E::kModifiedFlag | E::kUnixTimesFlag);
  if (kind == E::kModifiedFlag) {
    std::uint64_t windows_time = 0;
    if (data.U64(windows_time)) date = {.value = windows_time, .windows_time = true};
  } else if (kind == (E::kModifiedFlag | E::kUnixTimesFlag)) {
    std::uint32_t unix_time = 0;
    if (data.U32(unix_time)) date = {true, unix_time};
  }
}

// Takes the extra records from `at` up to `end`, the header's end, into `d` (for the walk up to
// the time record) and `facts`; false when a record's size runs past the area.
template <Reading kReading, typename Fields>
bool TakeRecords(ByteView b, std::size_t at, std::size_t end, Rar5Format::Decoded& d,
                 Facts& facts) {
  // The time record WinRAR writes first for every file is known at a glance; its bytes are
  // held, as the whole header is.
  if constexpr (kReading == Reading::kWalk) {
    using support::detail::LittleEndianAt;
    if (end - at >= E::kWindowsModifiedLength &&
        (LittleEndianAt<std::uint32_t>(b, at) & E::kWindowsModifiedStartMask) ==
            E::kWindowsModifiedStart) [[likely]] {
      const auto time = LittleEndianAt<std::uint64_t>(b, at + E::kWindowsModifiedTime);
      d.date = {.value = time, .windows_time = true};
      return true;
    }
  }
  while (at < end) {
    Fields sizing(b, at, end);
    std::uint64_t size = 0;
    // A record holds at least its type: size 0 is damage, as is one past the area.
    if (!sizing.Vint(size) || !sizing.Within() || size - 1 >= sizing.left()) return false;
    const std::size_t record_end = sizing.at() + static_cast<std::size_t>(size);
    Fields data(b, sizing.at(), record_end);
    std::uint64_t type = 0;
    if (!data.Vint(type) || !data.Within()) return false;
    if (type == E::kTimeType) {
      TakeRecordedTime(data, d.date);
      if constexpr (kReading == Reading::kWalk) return true;
    }
    if constexpr (kReading == Reading::kFacts) {
      facts.encrypted |= type == E::kEncryptionType;
      facts.not_regular |= type == E::kRedirectionType;
    }
    at = record_end;
  }
  return true;
}

// The fields of a file block that `fields` reads, up to the extra area; false when one of them
// is not there before it. The walk steps over those it does not need.
template <Reading kReading, typename Fields>
bool TakeFileFields(ByteView b, Fields fields, Rar5Format::Decoded& d, Facts& facts) {
  constexpr bool kWithFacts = kReading == Reading::kFacts;
  std::uint64_t flags = 0, size = 0, attributes = 0, host = 0, name_length = 0;
  if (!fields.Vint(flags) || !fields.Vint(size)) return false;
  if (kWithFacts ? !fields.Vint(attributes) : !fields.SkipVint()) return false;
  std::uint32_t unix_time = 0, crc = 0;
  if ((flags & F::kUnixTimeFlag) != 0 && !fields.U32(unix_time)) return false;
  if ((flags & F::kCrcFlag) != 0) {
    if (kWithFacts ? !fields.U32(crc) : !fields.Skip(F::kCrcWidth)) return false;
  }
  if (!fields.SkipVint()) return false;  // the compression information
  if (kWithFacts ? !fields.Vint(host) : !fields.SkipVint()) return false;
  if (!fields.Vint(name_length) || !fields.Within() || name_length > fields.left()) return false;
  d.name = {reinterpret_cast<const char*>(b.data()) + fields.at(),
            static_cast<std::size_t>(name_length)};
  d.sizes.original = (flags & F::kUnknownSizeFlag) != 0 ? 0 : size;
  d.date = {true, unix_time};
  if constexpr (kWithFacts) {
    if ((flags & F::kCrcFlag) != 0) facts.crc = crc;
    facts.not_regular = (flags & F::kDirectoryFlag) != 0 ||
                        (host == F::kUnixHost && UnixModeNotRegular(attributes));
  }
  return true;
}

// The block whose own fields start at `at`, in a header of `header_length` bytes, read with
// `Fields`. Blocks of other types than the main, file and service ones, and fields that run past
// their header, are no blocks: the end block, bytes after the archive, or damage.
template <Reading kReading, typename Fields>
Rar5Format::Decoded DecodeWith(ByteView b, std::size_t at, std::size_t header_length,
                               Facts& facts) {
  using Decoded = Rar5Format::Decoded;
  Decoded d;
  Fields block(b, at, header_length);
  std::uint64_t type = 0, flags = 0, extra_size = 0, data_size = 0;
  if (!block.Vint(type) || !block.Vint(flags)) return d;
  if ((flags & B::kExtraFlag) != 0 && !block.Vint(extra_size)) return d;
  if ((flags & B::kDataFlag) != 0 && !block.Vint(data_size)) return d;
  // The extra area lies within the header, held or not: a service block is stepped over
  // unread, a file block read again whole.
  if (!block.Within() || extra_size > header_length - block.at()) return d;
  const bool file = type == B::kFileType;
  if (!file && (type < B::kMainType || type > B::kServiceType)) return d;
  d.end = false;
  d.header_length = header_length;
  d.data_size = data_size;
  d.sizes.compressed = data_size;
  if (!file) {
    d.held = true;
    return d;
  }
  // A file block is read whole.
  if (b.size() < header_length) return d;
  const std::size_t extra = header_length - static_cast<std::size_t>(extra_size);
  if (!TakeFileFields<kReading>(b, Fields(b, block.at(), extra), d, facts) ||
      !TakeRecords<kReading, Fields>(b, extra, header_length, d, facts)) {
    return Decoded{};
  }
  d.held = true;
  return d;
}

// A header held with fewer than kRunSlack bytes after it (one at the end of the file, or one
// read again whole), read with every field checked: rare, and kept out of the walk's loop.
template <Reading kReading>
[[gnu::noinline]] Rar5Format::Decoded DecodeChecked(ByteView b, std::size_t at,
                                                    std::size_t header_length, Facts& facts) {
  return DecodeWith<kReading, CheckedFields>(b, at, header_length, facts);
}

template <Reading kReading>
Rar5Format::Decoded DecodeFor(ByteView b, Facts& facts) {
  const std::optional<support::Vint> size = support::VintAt(b, B::kHeaderSize);
  if (!size || size->value < B::kShortestHeader || size->value > kLongestRar5Header) return {};
  const std::size_t at = B::kHeaderSize + size->length;
  const std::size_t header_length = at + static_cast<std::size_t>(size->value);
  if (b.size() < header_length + kRunSlack) {
    return DecodeChecked<kReading>(b, at, header_length, facts);
  }
  return DecodeWith<kReading, RunFields>(b, at, header_length, facts);
}

Facts FactsOf(ByteView b) {
  Facts facts;
  facts.held = DecodeFor<Reading::kFacts>(b, facts).held;
  return facts;
}

}  // namespace

Rar5Format::Decoded Rar5Format::Decode(ByteView b) {
  Facts unread;
  return DecodeFor<Reading::kWalk>(b, unread);
}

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
  const Facts facts = FactsOf(b);
  if (!facts.crc) return {};
  return {StoredCheck::Kind::kCrc32, *facts.crc};
}

[[gnu::noinline]] bool Rar5Format::Encrypted(ByteView b) { return FactsOf(b).encrypted; }

// A header whose extra area is damaged is taken for no regular file.
[[gnu::noinline]] bool Rar5Format::NotRegular(ByteView b) {
  const Facts facts = FactsOf(b);
  return facts.not_regular || !facts.held;
}

}  // namespace archive
