// Archive files of every format built header by header, each remembering which members a walk
// must report and where their headers lie, so truncations can be checked against them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testing/byte_builder.h"
#include "testing/lzh_builder.h"
#include "testing/rar_builder.h"
#include "testing/walk_helpers.h"

namespace archive_testing {

using testing_support::ByteBuilder;

struct Day {
  int year, month, day;
  unsigned Word() const { return testing_support::DosDate(year, month, day); }
  // Noon UTC of the day as a Unix time (days counted from 1 March of year 0).
  std::uint32_t UnixNoon() const {
    const int y = month <= 2 ? year - 1 : year;
    const int era_day =
        365 * y + y / 4 - y / 100 + y / 400 + (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
    constexpr int kDaysTo1970 = 719468;
    return static_cast<std::uint32_t>(std::int64_t{era_day - kDaysTo1970} * 86400 + 43200);
  }
  std::string Text() const {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
    return text;
  }
};

inline constexpr Day kDay1{1994, 3, 15};
inline constexpr Day kDay2{1995, 7, 4};
inline constexpr Day kDay3{2001, 12, 31};

// A member the walk reports: where its header starts, and the header lengths through its fixed
// fields and through its name.
struct Expected {
  Reported member;
  std::size_t start = 0, fields_end = 0, name_end = 0;
};

class ArchiveImage {
 public:
  // Bytes that no walk reports: archive headers, passed-over members, end markers.
  ArchiveImage& Add(const ByteBuilder& bytes) {
    bytes_ += bytes.str();
    return *this;
  }
  ArchiveImage& AddReported(const ByteBuilder& header_and_data, Reported member,
                            std::size_t fields_end, std::size_t name_end) {
    expected_.push_back({std::move(member), bytes_.size(), fields_end, name_end});
    return Add(header_and_data);
  }
  const std::string& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<Expected>& expected() const { return expected_; }
  std::vector<Reported> members() const {
    std::vector<Reported> members;
    for (const auto& e : expected_) members.push_back(e.member);
    return members;
  }

 private:
  std::string bytes_;
  std::vector<Expected> expected_;
};

inline std::uint32_t Length(std::string_view text) {
  return static_cast<std::uint32_t>(text.size());
}

// ---- ZIP: +12 date +18 packed +22 size +26 name length +28 extra length +30 name, extra ----

inline ByteBuilder ZipHeader(std::string_view name, std::uint32_t packed, std::uint32_t size,
                             Day day, unsigned flags = 0, std::string_view extra = "") {
  ByteBuilder h;
  h.Bytes("PK\x03\x04").U16(10).U16(flags).U16(0).U16(0x6000);      // +4 version flags method time
  h.U16(day.Word()).U32(0x12345678).U32(packed).U32(size);          // +12 date CRC packed size
  h.U16(Length(name)).U16(Length(extra)).Bytes(name).Bytes(extra);  // +26 lengths, +30 name
  return h;
}

inline ArchiveImage& AddZip(ArchiveImage& image, std::string_view name, std::string_view data,
                            std::uint32_t size, Day day, std::string_view extra = "") {
  return image.AddReported(ZipHeader(name, Length(data), size, day, 0, extra).Bytes(data),
                           {std::string(name), static_cast<std::int64_t>(size),
                            static_cast<std::int64_t>(data.size()), day.Text()},
                           30, 30 + name.size());
}

// A ZIP64 record (tag 0001h) of 64-bit sizes, as given.
inline std::string Zip64Record(const std::vector<std::uint64_t>& sizes) {
  ByteBuilder record;
  record.U16(1).U16(static_cast<unsigned>(8 * sizes.size()));
  for (std::uint64_t size : sizes) record.U32(static_cast<std::uint32_t>(size)).U32(size >> 32);
  return record.str();
}

// Both 32-bit sizes FFFFFFFFh, the sizes in a ZIP64 record after `extra_before`.
inline ArchiveImage& AddZip64(ArchiveImage& image, std::string_view name, std::string_view data,
                              std::uint64_t size, Day day, std::string_view extra_before = "") {
  const std::string extra = std::string(extra_before) + Zip64Record({size, data.size()});
  const std::size_t header = 30 + name.size() + extra.size();
  return image.AddReported(ZipHeader(name, 0xFFFFFFFF, 0xFFFFFFFF, day, 0, extra).Bytes(data),
                           {std::string(name), static_cast<std::int64_t>(size),
                            static_cast<std::int64_t>(data.size()), day.Text()},
                           header, header);
}

inline ByteBuilder ZipCentralDirectory() {
  return ByteBuilder().Bytes("PK\x01\x02").Zeros(42).Bytes("PK\x05\x06").Zeros(18);
}

// ---- LZH level 0: +0 header length +2 "-lh0-" +7 packed +11 size +17 date +21 name length ----

inline ByteBuilder LzhHeader(std::string_view name, std::uint32_t packed, std::uint32_t size,
                             Day day) {
  ByteBuilder h;
  h.U8(22 + Length(name)).U8(0x5A).Bytes("-lh0-").U32(packed).U32(size);  // +0 +1 +2 +7 +11
  h.U16(0x6000).U16(day.Word()).U8(0x20).U8(0);                           // +15 time, +17 date
  h.U8(Length(name)).Bytes(name).U16(0xBEEF);                             // +21, +22 name, CRC
  return h;
}

inline ArchiveImage& AddLzh(ArchiveImage& image, std::string_view name, std::string_view data,
                            std::uint32_t size, Day day) {
  return image.AddReported(LzhHeader(name, Length(data), size, day).Bytes(data),
                           {std::string(name), static_cast<std::int64_t>(size),
                            static_cast<std::int64_t>(data.size()), day.Text()},
                           22, 22 + name.size());
}

// Levels 0 and 1 with the checksums lhasa verifies; `name_field` may hold a NUL and a comment,
// which the name leaves out.
inline ArchiveImage& AddLzhMember(ArchiveImage& image, unsigned level, std::string_view name_field,
                                  std::string_view data, Day day) {
  const std::string name(name_field.substr(0, name_field.find('\0')));
  return image.AddReported(
      ByteBuilder().Bytes(testing_support::LzhMember(level, name_field, data, day.Word())),
      {name, static_cast<std::int64_t>(data.size()), static_cast<std::int64_t>(data.size()),
       day.Text()},
      22, 22 + name.size());
}

// ---- LZH level 2: +0 whole length +7 packed +11 size +15 Unix time +20 level +24 extended ----

// A level-2 member whose name is in `extensions` (type 01h); its date is the day's noon UTC.
inline ArchiveImage& AddLzhLevel2(ArchiveImage& image, const std::string& name,
                                  const std::vector<testing_support::LzhExtension>& extensions,
                                  std::string_view data, Day day, std::size_t length = 0) {
  const std::string member =
      testing_support::LzhLevel2Member(extensions, data, day.UnixNoon(), length);
  const std::size_t header = member.size() - data.size();
  return image.AddReported(ByteBuilder().Bytes(member),
                           {name, static_cast<std::int64_t>(data.size()),
                            static_cast<std::int64_t>(data.size()), day.Text()},
                           header, header);
}

// ---- LZH level 3: +0 word size 4 +24 whole length +28 first length (32 bits) +32 extended ----

inline ArchiveImage& AddLzhLevel3(ArchiveImage& image, const std::string& name,
                                  std::string_view data, Day day) {
  ByteBuilder extensions;
  extensions.U8(2).Bytes("dir\xFF").U32(static_cast<std::uint32_t>(name.size() + 5));
  extensions.U8(1).Bytes(name).U32(0);
  const auto header = static_cast<std::uint32_t>(32 + extensions.size());
  const auto packed = static_cast<std::uint32_t>(data.size());
  ByteBuilder h;
  h.Bytes(testing_support::LzhLevel3Header(packed, packed, day.UnixNoon(), 9, extensions.str()));
  h.Bytes(data);
  return image.AddReported(
      h, {name, static_cast<std::int64_t>(packed), static_cast<std::int64_t>(packed), day.Text()},
      header, header);
}

// ---- ARC/PAK: +0 1Ah +1 method +2 name[13] +15 packed +19 date +25 size (not for 01h) ----

inline ByteBuilder ArcHeader(unsigned method, std::string_view name, std::uint32_t packed,
                             std::uint32_t size, Day day) {
  ByteBuilder h;
  h.U8(0x1A).U8(method).Bytes(name).Zeros(13 - name.size());  // +0 +1 +2 name[13]
  h.U32(packed).U16(day.Word()).U16(0x6000).U16(0xBEEF);      // +15 packed, +19 date, time, CRC
  if (method != 1) h.U32(size);                               // +25
  return h;
}

inline ArchiveImage& AddArc(ArchiveImage& image, unsigned method, std::string_view name,
                            std::string_view data, std::uint32_t size, Day day) {
  std::size_t fields_end = method == 1 ? 21 : 29;
  std::int64_t reported_size = static_cast<std::int64_t>(method == 1 ? data.size() : size);
  return image.AddReported(
      ArcHeader(method, name, Length(data), size, day).Bytes(data),
      {std::string(name), reported_size, static_cast<std::int64_t>(data.size()), day.Text()},
      fields_end, fields_end);
}

inline ByteBuilder ArcEnd() { return ByteBuilder().U8(0x1A).U8(0); }

// ---- ARJ: +2 header size +4 fixed-part length +10 file type +14 date +16 packed +20 size ----

inline constexpr unsigned kArjEarlyFixedPart = 30;  // early ARJ: the name at +34
inline constexpr unsigned kArjFixedPart = 46;       // ARJ 2.50 on: the name at +50

// `packed` is, in the archive's own header of later ARJ, a time.
inline ByteBuilder ArjHeader(unsigned fixed_part, unsigned file_type, std::string_view name,
                             std::uint32_t packed, std::uint32_t size, Day day) {
  ByteBuilder h;
  h.Bytes("\x60\xEA").U16(fixed_part + Length(name) + 2).U8(fixed_part);  // +0 +2 +4
  h.U8(11).U8(1).U8(0).U8(0).U8(1).U8(file_type).U8(0);  // +5 versions, host, flags, method, +10
  h.U16(0x6000).U16(day.Word()).U32(packed).U32(size);   // +12 time, +14 date, +16, +20
  h.U32(0x12345678).U16(0).U16(0x20).U16(0).Zeros(fixed_part - 30);  // +24 CRC and the rest
  h.Nul(name).Nul("").U32(0xCAFEBABE).U16(0);  // name, comment, header CRC, no extended header
  return h;
}

inline ArchiveImage& AddArj(ArchiveImage& image, unsigned fixed_part, unsigned file_type,
                            std::string_view name, std::string_view data, std::uint32_t size,
                            Day day) {
  return image.AddReported(
      ArjHeader(fixed_part, file_type, name, Length(data), size, day).Bytes(data),
      {std::string(name), static_cast<std::int64_t>(size), static_cast<std::int64_t>(data.size()),
       day.Text()},
      24, 4 + fixed_part + name.size() + 1);
}

inline ByteBuilder ArjEnd() { return ByteBuilder().Bytes("\x60\xEA").U16(0); }

// ---- ZOO: archive header (+20 tag, +24 first entry) and a chain of 56-byte entries ----

struct ZooItem {
  std::string name;
  std::uint32_t size, packed;
  Day day;
  bool deleted = false;
};

inline constexpr std::size_t kZooArchiveHeader = 42;
inline constexpr std::size_t kZooEntry = 56;

inline ByteBuilder ZooEntry(std::string_view name, std::uint32_t next, std::uint32_t size,
                            std::uint32_t packed, unsigned date, bool deleted) {
  ByteBuilder h;
  h.Bytes("\xDC\xA7\xC4\xFD").U8(2).U8(0).U32(next).U32(0);   // +0 tag, +6 next, +10 data
  h.U16(date).U16(0x6000).U16(0xBEEF).U32(size).U32(packed);  // +14 date, +20 size, +24 packed
  h.U8(2).U8(0).U8(deleted ? 1 : 0).U8(0).U32(0).U16(0);      // +28 version, +30 deleted
  h.Bytes(name).Zeros(13 - name.size()).PadTo(kZooEntry);     // +38 name[13]
  return h;
}

inline ByteBuilder ZooArchiveHeader(std::uint32_t first_entry) {
  ByteBuilder h;
  h.Bytes("ZOO 2.10 Archive.\x1A").U16(0).Bytes("\xDC\xA7\xC4\xFD").U32(first_entry);  // +20 +24
  h.U32(0xFFFFFFD6).U8(2).U8(1).PadTo(kZooArchiveHeader);
  return h;
}

// Entries follow one another; the chain ends with an empty entry pointing to 0, as zoo writes.
inline ArchiveImage ZooArchive(const std::vector<ZooItem>& items) {
  ArchiveImage image;
  image.Add(ZooArchiveHeader(kZooArchiveHeader));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ZooItem& item = items[i];
    auto next = static_cast<std::uint32_t>(kZooArchiveHeader + (i + 1) * kZooEntry);
    ByteBuilder entry =
        ZooEntry(item.name, next, item.size, item.packed, item.day.Word(), item.deleted);
    if (item.deleted) {
      image.Add(entry);
    } else {
      image.AddReported(entry,
                        {item.name, static_cast<std::int64_t>(item.size),
                         static_cast<std::int64_t>(item.packed), item.day.Text()},
                        31, 38 + item.name.size() + 1);
    }
  }
  return image.Add(ZooEntry("", 0, 0, 0, 0, false));
}

// ---- RAR 1.5 to 4 and RAR 5 (testing/rar_builder.h): a member is reported once its header is
// held whole ----

// The member dated `day`; reported under the name before a NUL where its Unicode flag is set.
inline ArchiveImage& AddRar(ArchiveImage& image, testing_support::RarMember member, Day day) {
  member.date = day.Word();
  const std::string block = testing_support::RarFile(member);
  const std::size_t header = block.size() - member.data.size();
  const bool unicode = (member.flags & testing_support::kRarUnicode) != 0;
  const std::string name = unicode ? member.name.substr(0, member.name.find('\0')) : member.name;
  return image.AddReported(
      ByteBuilder().Bytes(block),
      {name, static_cast<std::int64_t>(member.size.value_or(member.data.size())),
       static_cast<std::int64_t>(member.data.size()), day.Text()},
      header, header);
}

// The member dated noon UTC of `day`, in its time record (or header field).
inline ArchiveImage& AddRar5(ArchiveImage& image, testing_support::Rar5Member member, Day day) {
  member.time = day.UnixNoon();
  const std::string block = testing_support::Rar5File(member);
  const std::size_t header = block.size() - member.data.size();
  return image.AddReported(
      ByteBuilder().Bytes(block),
      {member.name, static_cast<std::int64_t>(member.size.value_or(member.data.size())),
       static_cast<std::int64_t>(member.data.size()), day.Text()},
      header, header);
}

// A RAR of one kind of blocks the walk steps over: its name as a seed of the walk fuzz target,
// what it shows, and its bytes with the members a walk reports.
struct RarSample {
  std::string seed, label;
  ArchiveImage image;
};

// RAR 1.5 to 4 and RAR 5 archives that hold between them every kind of block the walk reads or
// steps over.
inline std::vector<RarSample> RarSamples() {
  using namespace testing_support;
  std::vector<RarSample> samples;
  {
    ArchiveImage image;
    image.Add(ByteBuilder().Bytes(kRarMarker).Bytes(RarMainHeader(kRarRecoveryRecord)));
    AddRar(image, {.name = "FILE_ID.DIZ", .data = "description"}, kDay1);
    image.Add(ByteBuilder().Bytes(RarService("CMT", "an archive comment")));
    AddRar(image, {.name = "DOCS", .flags = kRarDirectory, .attributes = 0x10}, kDay2);
    // The code-page name, a NUL, then the name in RAR's Unicode encoding.
    AddRar(image,
           {.name = std::string("\xE2\xA5\xE1\xE2.TXT\0\x04_B5\x80`\x02", 17),
            .data = "text",
            .flags = kRarUnicode},
           kDay3);
    AddRar(image, {.name = "DOCS\\README.TXT", .data = "read me", .flags = kRarSolidMember}, kDay2);
    image.Add(ByteBuilder().Bytes(RarService("RR", std::string(40, 'r'))));
    image.Add(ByteBuilder().Bytes(RarEnd()).Bytes("bytes after the end"));
    samples.push_back({"rar_29_blocks",
                       "rar 2.9: a directory, a Unicode name, service blocks, the end block",
                       image});
  }
  {
    // RAR 2 keeps the archive comment inside the main header and stops at the last member.
    ArchiveImage image;
    image.Add(ByteBuilder()
                  .Bytes(kRarMarker)
                  .Bytes(RarMainHeader(kRarSolid, "A comment of the art group\r\n")));
    AddRar(image, {.name = "file_id.diz", .data = "art pack", .version = 20}, kDay1);
    AddRar(image, {.name = "ART.ANS", .data = "ansi", .flags = kRarSolidMember, .version = 20},
           kDay2);
    samples.push_back({"rar_20_comment_in_main_header",
                       "rar 2.0: a comment in the main header, solid, no end block", image});
  }
  {
    ArchiveImage image;
    image.Add(ByteBuilder().Bytes(kRarMarker).Bytes(RarMainHeader()));
    image.Add(
        ByteBuilder().Bytes(RarOldBlock(kRarOldCommentBlock, "\x05\x00\x0F\x30\x00\x00note.")));
    AddRar(image, {.name = "ONE.TXT", .data = "1", .host = kRarMsDos, .version = 15}, kDay1);
    image.Add(ByteBuilder().Bytes(RarOldBlock(kRarOldAvBlock, "authenticity")));
    image.Add(ByteBuilder().Bytes(RarOldBlock(kRarOldSubBlock, "\x00\x01\x00", "sub-block data")));
    AddRar(image, {.name = "TWO.TXT", .data = "22", .host = kRarMsDos, .version = 15}, kDay2);
    image.Add(ByteBuilder().Bytes(
        RarOldBlock(kRarOldRecoveryBlock, "\x01\x02\x00", std::string(30, 'x'))));
    samples.push_back({"rar_15_old_blocks",
                       "rar 1.5: old comment, AV, sub-block and recovery blocks",
                       image.Add(ByteBuilder().Bytes(RarEnd()))});
  }
  {
    ArchiveImage image;
    image.Add(ByteBuilder().Bytes(kRarMarker).Bytes(RarMainHeader()));
    AddRar(image, {.name = "BIG.DAT", .data = "packed", .flags = kRarLarge, .size = 5ull << 30},
           kDay1);
    // The name runs past the first 128 bytes read.
    AddRar(image, {.name = std::string(150, 'N') + ".TXT", .data = "long"}, kDay2);
    AddRar(image, {.name = "LAST.TXT", .data = "last"}, kDay3);
    samples.push_back({"rar_high_sizes_long_name", "rar: high sizes, a name past the first read",
                       image.Add(ByteBuilder().Bytes(RarEnd()))});
  }
  {
    ArchiveImage image;
    image.Add(ByteBuilder().Bytes(kRar5Marker).Bytes(Rar5Main(kRar5Solid)));
    AddRar5(image, {.name = "FILE_ID.DIZ", .data = "description"}, kDay1);
    image.Add(ByteBuilder().Bytes(
        Rar5File({.name = "CMT", .data = "an archive comment", .block = kRar5ServiceBlock})));
    AddRar5(image, {.name = "docs", .file_flags = kRar5Directory}, kDay2);
    AddRar5(image,
            {.name = "docs/unix.txt",
             .data = "unix",
             .host = kRar5Unix,
             .attributes = 0100644,
             .records = Rar5Record(kRar5VersionRecord, Vint(0) + Vint(3))},
            kDay3);
    // The time in the header's own field, no CRC.
    AddRar5(image, {.name = "plain.txt", .data = "plain", .file_flags = kRar5UnixTime}, kDay2);
    image.Add(ByteBuilder().Bytes(
        Rar5File({.name = "QO", .data = std::string(30, 'q'), .block = kRar5ServiceBlock})));
    image.Add(ByteBuilder().Bytes(Rar5End()).Bytes("bytes after the end"));
    samples.push_back(
        {"rar5_blocks", "rar 5: time records, a directory, service blocks, the end block", image});
  }
  {
    ArchiveImage image;
    image.Add(ByteBuilder().Bytes(kRar5Marker).Bytes(Rar5Main()));
    AddRar5(image, {.name = "BIG.DAT", .data = "packed", .size = 5ull << 30}, kDay1);
    AddRar5(image, {.name = std::string(150, 'n') + ".txt", .data = "long"}, kDay2);
    AddRar5(image, {.name = "last.txt", .data = "last"}, kDay3);
    samples.push_back({"rar5_large_long_header",
                       "rar 5: a large size, a header past the first read",
                       image.Add(ByteBuilder().Bytes(Rar5End()))});
  }
  return samples;
}

}  // namespace archive_testing
