// RAR 1.5 to 4 and RAR 5 as the reader opens them: the generation the marker names, archives
// whose members it refuses to read, what each member header says beyond name, sizes and date,
// and one read for each header.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/walk.h"
#include "testing/archive_images.h"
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

}  // namespace
}  // namespace archive_testing
