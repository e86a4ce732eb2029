// RAR 1.5 to 4 and RAR 5 as the reader opens them: the generation the marker names, archives
// whose members it refuses to read, what each member header says beyond name, sizes and date,
// one read for each header, and RAR 5 headers read alike however they are held.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/format/format_rules.h"
#include "archive/walk.h"
#include "testing/archive_images.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/rar_builder.h"
#include "testing/walk_helpers.h"

namespace archive_testing {
namespace {

using namespace testing_support;

// What the open found out about a RAR.
struct Opened {
  std::int16_t status = 0;
  bool signature = false;
  archive::Refusal refused = archive::Refusal::kNone;
  std::int16_t type = 0;
  std::uint8_t generation = 0;
};

Opened OpenRar(const std::string& bytes) {
  WriteFile("T.RAR", bytes);
  archive::ArchiveSession session;
  Opened opened;
  archive::ArchiveOpen(session, "T.RAR", "*.*", opened.status);
  opened.signature = session.SignatureFound;
  opened.refused = session.Refused;
  opened.type = session.ArchiveType;
  opened.generation = session.Generation;
  EXPECT_NE(session.ArchiveFile, 0);
  archive::ArchiveClose(session);
  return opened;
}

TEST(Rar, TheMarkerDecidesTheGenerationAndWhatIsRefused) {
  using archive::Refusal;
  const std::string member = RarFile({.name = "A.TXT", .data = "a"});
  const std::string salt(16, '\x5A');
  const std::string rar5_encryption =
      Rar5Block(kRar5EncryptionBlock, Vint(0) + Vint(1) + Vint(15) + salt);
  struct Case {
    std::string label, bytes;
    std::int16_t status;
    bool signature;
    Refusal refused;
    std::uint8_t generation;
  } cases[] = {
      {"rar 1.5 to 4", RarArchive({{.name = "A.TXT", .data = "a"}}), 0, true, Refusal::kNone, 0},
      {"rar 5", Rar5Archive({{.name = "a.txt", .data = "a"}}), 0, true, Refusal::kNone, 5},
      {"rar 1.5 to 4, no members", std::string(kRarMarker) + RarMainHeader() + RarEnd(), 9999, true,
       Refusal::kNone, 0},
      {"rar 5, no members", std::string(kRar5Marker) + Rar5Main() + Rar5End(), 9999, true,
       Refusal::kNone, 5},
      // The headers after the main one are encrypted: what follows is no header to read.
      {"rar 1.5 to 4, headers encrypted",
       std::string(kRarMarker) + RarMainHeader(kRarEncryptedHeaders) + salt + member, 9999, true,
       Refusal::kEncryptedList, 0},
      {"rar 5, archive encryption header",
       std::string(kRar5Marker) + rar5_encryption + salt + Rar5Main(), 9999, true,
       Refusal::kEncryptedList, 5},
      {"rar 1.4", "RE~^" + ByteBuilder().U16(7).U8(0).Zeros(40).str(), 9999, false,
       Refusal::kUnreadVersion, 0},
      // A self-extractor's stub in front: the marker must be at the start.
      {"a stub in front", "MZ" + std::string(62, '\0') + RarArchive({{.name = "A.TXT"}}), 9999,
       false, Refusal::kNone, 0},
      {"a text", "Rar! is a word of it\r\n", 9999, false, Refusal::kNone, 0},
      {"rar 5 marker cut", std::string(kRar5Marker.substr(0, 7)), 9999, false, Refusal::kNone, 0},
  };
  TempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Opened opened = OpenRar(c.bytes);
    EXPECT_EQ(opened.status, c.status);
    EXPECT_EQ(opened.signature, c.signature);
    EXPECT_EQ(opened.refused, c.refused);
    EXPECT_EQ(opened.type, archive::kRarType);
    EXPECT_EQ(opened.generation, c.generation);
  }
}

// A member's CRC-32 (nullopt: none stated), whether its data is encrypted, whether it is other
// than a regular file.
struct Facts {
  std::string name;
  std::optional<std::uint32_t> crc;
  bool encrypted = false;
  bool not_regular = false;
  bool operator==(const Facts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Facts& f) {
  return out << f.name << " crc " << (f.crc ? std::to_string(*f.crc) : "none") << " encrypted "
             << f.encrypted << " not regular " << f.not_regular;
}

std::vector<Facts> FactsOf(const std::string& bytes) {
  WriteFile("T.RAR", bytes);
  archive::ArchiveSession session;
  std::int16_t status = 0;
  archive::ArchiveOpen(session, "T.RAR", "*.*", status);
  std::vector<Facts> facts;
  archive::ForEachMember(session, status, [&](const archive::Member& member) {
    std::uint32_t crc = 0;
    int bits = 0;
    const bool stated = member.Crc(crc, bits);
    EXPECT_EQ(bits, stated ? 32 : 0) << member.name;
    facts.push_back({std::string(member.name), stated ? std::optional(crc) : std::nullopt,
                     member.Encrypted(), member.NotRegular()});
  });
  EXPECT_EQ(status, archive::kNoMoreMembers);
  archive::ArchiveClose(session);
  return facts;
}

TEST(Rar, EachHeaderSaysWhetherItsMemberIsEncryptedOrNoRegularFile) {
  const std::string data = "stored text";
  const std::uint32_t crc = ZipCrc32(data);
  const std::string rar4 = RarArchive({
      {.name = "PLAIN.TXT", .data = data},
      {.name = "SECRET.TXT", .data = data, .flags = kRarEncrypted},
      {.name = "DIR", .flags = kRarDirectory, .attributes = 0x10},
      {.name = "link", .data = "PLAIN.TXT", .host = kRarUnix, .attributes = 0120777},
      {.name = "unix.txt", .data = data, .host = kRarUnix, .attributes = 0100644},
      // Permissions alone say nothing of the kind.
      {.name = "bare.txt", .data = data, .host = kRarUnix, .attributes = 0644},
      // From DOS, the attributes are DOS ones whatever their bits.
      {.name = "DOS.TXT", .data = data, .host = kRarMsDos, .attributes = 0xA020},
  });
  const std::string redirection =
      Rar5Record(kRar5RedirectionRecord, Vint(1) + Vint(0) + Vint(9) + "plain.txt");
  const std::string encryption =
      Rar5Record(kRar5EncryptionRecord, Vint(0) + Vint(0) + Vint(15) + std::string(32, 's'));
  const std::string rar5 = Rar5Archive({
      {.name = "plain.txt", .data = data},
      {.name = "nocrc.txt", .data = data, .file_flags = 0},
      // The header's own time field comes before its CRC.
      {.name = "dated.txt", .data = data, .file_flags = kRar5UnixTime | kRar5Crc},
      {.name = "secret.txt", .data = data, .records = encryption},
      {.name = "dir", .file_flags = kRar5Directory},
      {.name = "link", .host = kRar5Unix, .attributes = 0120777, .records = redirection},
      {.name = "fifo", .file_flags = 0, .host = kRar5Unix, .attributes = 010644},
      {.name = "unix.txt", .data = data, .host = kRar5Unix, .attributes = 0100644},
      {.name = "win.txt", .data = data, .attributes = 0xA020},
  });
  const std::uint32_t link_crc = ZipCrc32("PLAIN.TXT");
  const std::uint32_t empty_crc = ZipCrc32("");
  struct Case {
    std::string label, bytes;
    std::vector<Facts> facts;
  } cases[] = {
      {"rar 1.5 to 4",
       rar4,
       {{"PLAIN.TXT", crc},
        {"SECRET.TXT", crc, true},
        {"DIR", empty_crc, false, true},
        {"link", link_crc, false, true},
        {"unix.txt", crc},
        {"bare.txt", crc},
        {"DOS.TXT", crc}}},
      {"rar 5",
       rar5,
       {{"plain.txt", crc},
        {"nocrc.txt", std::nullopt},
        {"dated.txt", crc},
        {"secret.txt", crc, true},
        {"dir", std::nullopt, false, true},
        {"link", empty_crc, false, true},
        {"fifo", std::nullopt, false, true},
        {"unix.txt", crc},
        {"win.txt", crc}}},
  };
  TempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FactsOf(c.bytes), c.facts);
  }
}

// The marker, the main header, each member and the end are one read each; a header longer than
// the first read is read again whole, and counts once.
TEST(Rar, EachHeaderIsReadOnce) {
  const std::string long_name = std::string(200, 'L') + ".TXT";
  struct Case {
    std::string label, bytes;
    std::size_t longest;  // the longest header held
    std::int32_t reads;
  } cases[] = {
      {"rar 1.5 to 4",
       std::string(kRarMarker) + RarMainHeader() + RarService("CMT", "comment") +
           RarFile({.name = "A.TXT", .data = "a"}) + RarFile({.name = long_name, .data = "l"}) +
           RarEnd(),
       32 + long_name.size(), 6},
      {"rar 5", Rar5Archive({{.name = "a.txt", .data = "a"}, {.name = long_name, .data = "l"}}),
       Rar5File({.name = long_name, .data = "l"}).size() - 1, 5},
  };
  TempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("T.RAR", c.bytes);
    const Walk walk = WalkArchive("T.RAR");
    ASSERT_EQ(walk.members.size(), 2u);
    EXPECT_EQ(walk.members[1].name, long_name);
    EXPECT_EQ(walk.reads, c.reads);
    EXPECT_EQ(walk.longest_header, c.longest);
  }
}

// ---- RAR 5 headers ----

// What the reader makes of one RAR 5 header: what the walk reads, and the member's facts.
struct Rar5Reading {
  bool end = false, held = false;
  std::string name;
  std::uint64_t original = 0, compressed = 0, date_key = 0, header_length = 0, data_size = 0;
  archive::StoredCheck::Kind check = archive::StoredCheck::Kind::kNone;
  std::uint32_t crc = 0;
  bool encrypted = false, not_regular = false;
  bool operator==(const Rar5Reading&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rar5Reading& r) {
  return out << "end " << r.end << " held " << r.held << " name \"" << r.name << "\" sizes "
             << r.original << "/" << r.compressed << " date " << r.date_key << " length "
             << r.header_length << " data " << r.data_size << " crc " << r.crc << " encrypted "
             << r.encrypted << " not regular " << r.not_regular;
}

// Read from a copy of `bytes` that holds exactly them, so that the sanitizer build sees any read
// past them.
Rar5Reading ReadRar5Header(const std::string& bytes) {
  const std::vector<std::uint8_t> held(bytes.begin(), bytes.end());
  const support::ByteView b(held);
  using archive::Rar5Format;
  const Rar5Format::Decoded d = Rar5Format::Decode(b);
  const archive::StoredCheck check = Rar5Format::CheckOf(b);
  return {d.end,
          d.held,
          std::string(d.name),
          d.sizes.original,
          d.sizes.compressed,
          archive::DateKeyOf(d.date),
          d.header_length,
          d.data_size,
          check.kind,
          check.value,
          Rar5Format::Encrypted(b),
          Rar5Format::NotRegular(b)};
}

// A block's header alone, without the data after it.
std::string HeaderOf(const std::string& block, std::size_t data_size) {
  return block.substr(0, block.size() - data_size);
}

// The walk reads a header whose bytes held run on well past it with its short fields unchecked,
// and one held to its last byte with every field checked: each header, whole or with any byte
// changed, must read alike whatever follows it, and no read may go past the bytes held.
TEST(Rar5, EveryHeaderReadsAlikeHoweverFarTheBytesHeldRunPastIt) {
  const std::string data = "stored data";
  const std::string long_name = std::string(150, 'n') + ".txt";
  std::vector<std::string> headers;
  for (const Rar5Member& member : std::vector<Rar5Member>{
           {.name = "F0000001.TXT", .data = data, .size_width = 3, .compression_width = 2},
           {.name = "a.txt", .data = data},
           {.name = "big.dat", .data = data, .size = 5ull << 30, .size_width = 10},
           {.name = "unix.txt",
           .data = data,
           .host = kRar5Unix,
           .attributes = 0100644,
           .records = Rar5Record(kRar5VersionRecord, Vint(0) + Vint(3))},
           {.name = "plain.txt", .data = data, .file_flags = kRar5UnixTime},
           {.name = "dir", .file_flags = kRar5Directory | kRar5Crc},
           {.name = "unknown size", .data = data, .file_flags = kRar5Crc | kRar5UnknownSize},
           {.name = long_name, .data = data},
           {.name = "CMT", .data = data, .block = kRar5ServiceBlock},
       }) {
    headers.push_back(HeaderOf(Rar5File(member), member.data.size()));
  }
  // Records in other orders and kinds: a link before a Unix time record, an encryption record.
  const std::string link =
      Rar5Record(kRar5RedirectionRecord, Vint(1) + Vint(0) + Vint(9) + "plain.txt");
  const std::string file_fields = Vint(kRar5Crc) + Vint(data.size()) + Vint(0x20) +
                                  ByteBuilder().U32(ZipCrc32(data)).str() + Vint(0) + Vint(0) +
                                  Vint(4) + "link";
  headers.push_back(HeaderOf(
      Rar5Block(kRar5FileBlock, file_fields, link + Rar5TimeRecord(1000000000, false), data),
      data.size()));
  headers.push_back(HeaderOf(
      Rar5Block(
          kRar5FileBlock, file_fields,
          Rar5Record(kRar5EncryptionRecord, Vint(0) + Vint(0) + Vint(15) + std::string(32, 's')),
          data),
      data.size()));
  // No extra area and no fixed fields: a header that states itself short of its file fields
  // has all six of them read past its end.
  headers.push_back(HeaderOf(
      Rar5Block(kRar5FileBlock, Vint(0) + Vint(1) + Vint(0x20) + Vint(0) + Vint(0) + Vint(1) + "x",
                "", "d"),
      1));
  headers.push_back(Rar5Main(kRar5Solid));
  headers.push_back(Rar5End());

  // The bytes past a header: one-byte vints, a vint too long to end, three-byte vints.
  auto filler = [](const std::string& pattern, std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) bytes += pattern;
    return bytes.substr(0, count);
  };
  const std::string changes("\x00\x01\x02\x03\x0A\x7F\x80\xFF", 8);
  for (const std::string& header : headers) {
    for (std::size_t at = 3; at < header.size(); ++at) {
      for (const char change : changes) {
        std::string changed = header;
        if (at >= 4) changed[at] = change;  // at 3: the header as it is
        // As long as the header now states, made up with bytes past its end.
        const auto size = support::VintAt(support::AsBytes(changed), 4);
        const std::size_t length = size && size->value <= archive::kLongestRar5Header
                                       ? 4 + size->length + size->value
                                       : changed.size();
        for (const std::string& pattern :
             {std::string(1, '\x00'), std::string(1, '\x80'), std::string("\x80\x80\x00", 3)}) {
          const std::string whole = (changed + filler(pattern, length)).substr(0, length);
          const Rar5Reading exactly = ReadRar5Header(whole);
          for (const std::size_t after : {1, 2, 8, 15, 16, 17, 18, 19, 20, 24, 32}) {
            SCOPED_TRACE(header.substr(0, 16) + ": byte " + std::to_string(at) + " changed to " +
                         std::to_string(static_cast<unsigned char>(change)) + ", " +
                         std::to_string(after) + " bytes after it");
            ASSERT_EQ(ReadRar5Header(whole + filler(pattern, after)), exactly);
          }
        }
        if (at < 4) break;
      }
    }
  }
}

// A member's sizes and name are read however wide the fields are written: WinRAR writes them
// wider than small values need, and large values take more bytes than are read unchecked.
TEST(Rar5, SizesAreReadHoweverWideTheirFields) {
  struct Case {
    std::uint64_t size;
    std::size_t width;
  } cases[] = {
      {0, 1},        {127, 1}, {128, 2}, {16383, 2},      {16384, 3},      {(1u << 21) - 1, 3},
      {1u << 21, 4}, {0, 3},   {33, 2},  {5ull << 30, 5}, {5ull << 30, 10}};
  TempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " in " + std::to_string(c.width) + " bytes");
    WriteFile("T.RAR", Rar5Archive({{.name = "first.txt",
                                     .data = "first",
                                     .size = c.size,
                                     .size_width = c.width,
                                     .compression_width = c.width},
                                    {.name = "second.txt", .data = "2"}}));
    const Walk walk = WalkArchive("T.RAR");
    ASSERT_EQ(walk.members.size(), 2u);
    EXPECT_EQ(walk.members[0].name, "first.txt");
    EXPECT_EQ(walk.members[0].original, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(walk.members[0].compressed, 5);
    EXPECT_EQ(walk.members[1], (Reported{"second.txt", 1, 1, "03-15-1994"}));
  }
}

// The date key is the time field as stored: members whose keys are equal have equal dates,
// though a Windows time and a Unix time may hold the same number.
TEST(Rar5, EqualDateKeysMeanEqualDates) {
  const testing_support::ScopedEnvironmentVariable utc("TZ", "UTC");
  const std::uint32_t noon = 1000036800;  // 2001-09-09 12:00 UTC
  const std::uint64_t ticks = (std::uint64_t{noon} + 11644473600u) * 10000000u;
  auto windows = [](std::uint64_t value) {
    ByteBuilder time;
    time.U32(static_cast<std::uint32_t>(value)).U32(static_cast<std::uint32_t>(value >> 32));
    return Rar5Record(kRar5TimeRecord, Vint(0x02) + time.str());
  };
  // Each member's date is its one time record's; the last one's is the header's own field.
  std::vector<Rar5Member> members;
  for (const std::string& record :
       {windows(ticks), windows(ticks + 1), windows(ticks - 1), windows(noon),
        Rar5TimeRecord(noon, false), windows(std::uint64_t{1} << 32 | noon)}) {
    members.push_back({.name = "m" + std::to_string(members.size()),
                       .file_flags = kRar5UnixTime | kRar5Crc,
                       .records = record});
  }
  members.push_back({.name = "header", .time = noon, .file_flags = kRar5UnixTime});
  TempDir dir(true);
  WriteFile("T.RAR", Rar5Archive(members));
  archive::ArchiveSession session;
  std::int16_t status = 0;
  archive::ArchiveOpen(session, "T.RAR", "*.*", status);
  std::vector<std::pair<std::uint64_t, std::string>> dates;
  archive::ForEachMember(session, status, [&](const archive::Member& member) {
    dates.emplace_back(member.date_key, archive::FormatStampDate(session));
  });
  archive::ArchiveClose(session);
  ASSERT_EQ(dates.size(), members.size());
  // Windows times before 1970 are taken for 1970.
  const char* const expected[] = {"09-09-2001", "09-09-2001", "09-09-2001", "01-01-1970",
                                  "09-09-2001", "01-01-1970", "09-09-2001"};
  for (std::size_t i = 0; i < dates.size(); ++i) {
    EXPECT_EQ(dates[i].second, expected[i]) << i;
    for (std::size_t j = 0; j < dates.size(); ++j) {
      if (dates[i].first == dates[j].first) {
        EXPECT_EQ(dates[i].second, dates[j].second) << i << " and " << j;
      }
    }
  }
}

// A block whose extra area runs past the first read is stepped over (a service block) or read
// again whole (a file block): a stream's long name, a link's long target.
TEST(Rar5, ABlockWhoseExtraAreaRunsPastTheFirstReadIsWalkedOver) {
  const std::string service =
      Rar5File({.name = "STM",
                .data = "stream data",
                .records = Rar5Record(kRar5ServiceDataRecord, Vint(0) + std::string(200, 's')),
                .block = kRar5ServiceBlock});
  const Rar5Member link{
      .name = "link",
      .host = kRar5Unix,
      .attributes = 0120777,
      .records = Rar5Record(kRar5RedirectionRecord,
                            Vint(1) + Vint(0) + Vint(200) + std::string(200, 't'))};
  TempDir dir(true);
  WriteFile("T.RAR", std::string(kRar5Marker) + Rar5Main() + Rar5File({.name = "a.txt"}) + service +
                         Rar5File(link) + Rar5File({.name = "b.txt", .data = "b"}) + Rar5End());
  const Walk walk = WalkArchive("T.RAR");
  ASSERT_EQ(walk.members.size(), 3u);
  EXPECT_EQ(walk.members[1], (Reported{"link", 0, 0, "03-15-1994"}));
  EXPECT_EQ(walk.members[2], (Reported{"b.txt", 1, 1, "03-15-1994"}));
  EXPECT_EQ(walk.end_status, 9999);
}

}  // namespace
}  // namespace archive_testing
