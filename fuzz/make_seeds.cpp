// Writes the seeds of the fuzz targets, fuzz/seeds/<target>/<name>, from the archive builders of
// the tests, and copies the small real archives of the corpus; with --check it compares the
// committed seeds with what it would write, so a changed builder cannot leave them stale.
//   make_fuzz_seeds [--check] SEEDS_FOLDER
// The corpus is the folder UPDESC_CORPUS_DIR names, else the one configured; without one the
// real-archive seeds are left as they are and not checked. Files it does not write (inputs the
// fuzzers found) are left alone.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/walk_kinds.h"
#include "testing/archive_images.h"
#include "testing/byte_builder.h"
#include "testing/files.h"
#include "testing/library_images.h"
#include "testing/lzh_builder.h"
#include "testing/rar_builder.h"
#include "testing/zip_image.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using archive_testing::ArchiveImage;
using archive_testing::Day;
using archive_testing::kDay1;
using archive_testing::Length;
using testing_support::ByteBuilder;

struct Seed {
  std::string target, name, bytes;
};

const std::string kDiz = "Demo program v1.0\r\n\r\n  for any board\r\n";
constexpr Day kNoDate{1980, 0, 0};  // a date word of 0

// ---- fuzz_archive_walk: the first byte is the place of the file's kind among the target's ----

// The kinds by the names the target opens them as.
using WalkType = std::string_view;
constexpr WalkType kArc = "WALK.ARC", kPak = "WALK.PAK", kLzh = "WALK.LZH", kZip = "WALK.ZIP",
                   kZoo = "WALK.ZOO", kArj = "WALK.ARJ", kRar = "WALK.RAR";

Seed WalkSeed(std::string name, WalkType type, std::string_view file) {
  const std::vector<fuzz::WalkKind> kinds = fuzz::WalkKinds();
  const auto kind = std::ranges::find(kinds, type, &fuzz::WalkKind::file_name);
  if (kind == kinds.end()) {
    std::fprintf(stderr, "the walk fuzz target has no kind %s\n", std::string(type).c_str());
    std::exit(1);
  }
  return {"fuzz_archive_walk", std::move(name),
          static_cast<char>(kind - kinds.begin()) + std::string(file)};
}

ByteBuilder ArcMember(unsigned method, std::string_view name, std::string_view data) {
  const Day day{1991, 12, 31};
  return archive_testing::ArcHeader(method, name, Length(data), Length(data), day).Bytes(data);
}

std::string LzhMember(unsigned level, std::string_view name_field, std::string_view data) {
  return testing_support::LzhMember(level, name_field, data, kDay1.Word());
}

// Extended headers: a name (01h), a directory (02h, FFh between levels), a header padded past
// its extensions, and one longer than the first 128 bytes read.
std::string LzhLevel2() {
  const std::uint32_t time = archive_testing::kDay3.UnixNoon();
  using testing_support::LzhLevel2Member;
  return LzhLevel2Member({{1, "FILE_ID.DIZ"}}, kDiz, time) +
         LzhLevel2Member({{2, "docs\xFF"}, {1, "README.TXT"}}, "hello", time) +
         LzhLevel2Member({{2, "docs\xFF"}}, "", time) +
         LzhLevel2Member({{1, "BIG.DAT"}}, std::string(20, 'x'), time, 256) +
         LzhLevel2Member({{2, std::string(150, 'd') + "\xFF"}, {1, "DEEP.TXT"}}, "deep", time);
}

std::string LzhLevel3() {
  ArchiveImage image;
  archive_testing::AddLzhLevel3(image, "FILE_ID.DIZ", kDiz, archive_testing::kDay3);
  archive_testing::AddLzhLevel3(image, "A.TXT", "a", archive_testing::kDay3);
  return image.bytes();
}

// Sizes of 32 bits all ones, with and without a ZIP64 record to give the real ones; the second
// record follows another extra block.
std::string Zip64Records() {
  const std::string ut_block = ByteBuilder().U16(0x5455).U16(5).U8(1).U32(0x12345678).str();
  ArchiveImage image;
  archive_testing::AddZip64(image, "BIG.DAT", kDiz, 5ull << 30, kDay1);
  archive_testing::AddZip64(image, std::string(120, 'N'), "more", 3ull << 30, kNoDate, ut_block);
  archive_testing::AddZip(image, "PLAIN.TXT", "plain", 0xFFFFFFFF, kNoDate);
  archive_testing::AddZip(image, "FILE_ID.DIZ", kDiz, Length(kDiz), kDay1);
  return image.Add(archive_testing::ZipCentralDirectory()).bytes();
}

std::string ZooWithDeletedEntry() {
  const Day day{2012, 6, 1};
  return archive_testing::ZooArchive({{"FILE_ID.DIZ", Length(kDiz), Length(kDiz), day},
                                      {"OLD.TXT", 4, 4, day, true},
                                      {"A.TXT", 1, 1, day}})
      .bytes();
}

// The archive's own header (file type 2), two members and the end header.
std::string ArjTwoMembers(unsigned fixed_part) {
  const Day day = archive_testing::kDay2;
  ArchiveImage image;
  image.Add(archive_testing::ArjHeader(fixed_part, 2, "DEMO.ARJ", 0, 0, day));
  archive_testing::AddArj(image, fixed_part, 0, "FILE_ID.DIZ", kDiz, Length(kDiz), day);
  archive_testing::AddArj(image, fixed_part, 0, "README.TXT", "hello", 5, day);
  return image.Add(archive_testing::ArjEnd()).bytes();
}

// "a stub in front, offsets counted from it (zip -A)" becomes
// "zip_a_stub_in_front_offsets_counted_from_it_zip_a".
std::string SeedName(std::string_view label) {
  std::string name = "zip_";
  for (const char c : label) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  while (name.back() == '_') name.pop_back();
  return name;
}

// ZIPs that only their central directory lists, an empty one and a text that is no ZIP.
std::vector<Seed> DirectorySeeds() {
  std::vector<Seed> seeds;
  for (const auto& zip : testing_support::DirectoryOnlyZips()) {
    seeds.push_back(WalkSeed(SeedName(zip.label), kZip, zip.bytes));
  }
  seeds.push_back(WalkSeed("zip_empty", kZip, testing_support::ZipOf({})));
  seeds.push_back(WalkSeed("zip_text", kZip, "Read me first.\r\nThen the rest.\r\n"));
  return seeds;
}

// The RAR samples of the walk tests, and RARs whose members are not read: headers encrypted, an
// archive-encryption header, RAR 1.4.
std::vector<Seed> RarSeeds() {
  using namespace testing_support;
  std::vector<Seed> seeds;
  for (const archive_testing::RarSample& sample : archive_testing::RarSamples()) {
    seeds.push_back(WalkSeed(sample.seed, kRar, sample.image.bytes()));
  }
  const std::string salt(16, '\x5A');
  const std::string member = RarFile({.name = "FILE_ID.DIZ", .data = kDiz});
  seeds.push_back(WalkSeed(
      "rar_encrypted_headers", kRar,
      std::string(kRarMarker) + RarMainHeader(kRarEncryptedHeaders) + salt + member + RarEnd()));
  seeds.push_back(
      WalkSeed("rar5_encryption_header", kRar,
               std::string(kRar5Marker) +
                   Rar5Block(kRar5EncryptionBlock, Vint(0) + Vint(1) + Vint(15) + salt) + salt +
                   Rar5Main() + Rar5End()));
  seeds.push_back(WalkSeed("rar_14", kRar, "RE~^" + ByteBuilder().U16(7).U8(0).str() + kDiz));
  return seeds;
}

std::vector<Seed> WalkSeeds() {
  const std::string arc_end = archive_testing::ArcEnd().str();
  const std::string arc_diz = ArcMember(2, "FILE_ID.DIZ", kDiz).str();
  // Method 1 has the short header without the size field.
  const std::string arc_readme = ArcMember(1, "README.TXT", "hello").str();
  constexpr char kLzhEnd = '\0';
  testing_support::ZipMember readme{"DOCS/README.TXT", std::string(30, 'r')};
  readme.date = 0;
  const std::string zip_two_members = testing_support::ZipOf({{"FILE_ID.DIZ", kDiz}, readme});
  return {
      WalkSeed("arc_two_members", kArc, arc_diz + arc_readme + arc_end),
      WalkSeed("pak_one_member", kPak, arc_diz + arc_end),
      WalkSeed("lzh_levels_0_and_1", kLzh,
               LzhMember(0, "FILE_ID.DIZ", kDiz) + LzhMember(1, "PROG.EXE", std::string(40, 'x')) +
                   kLzhEnd),
      WalkSeed("lzh_level_2", kLzh, LzhLevel2() + kLzhEnd),
      WalkSeed("lzh_level_3", kLzh, LzhLevel3() + kLzhEnd),
      WalkSeed("lzh_name_then_comment", kLzh,
               LzhMember(0, "file_id.diz\0a comment"sv, kDiz) +
                   LzhMember(1, "FILE_ID.DIZ\0a comment"sv, std::string(10, 'x')) + kLzhEnd),
      WalkSeed("zip_two_members", kZip, zip_two_members),
      WalkSeed("zip64_records", kZip, Zip64Records()),
      WalkSeed("zoo_with_deleted_entry", kZoo, ZooWithDeletedEntry()),
      WalkSeed("arj_two_members", kArj, ArjTwoMembers(archive_testing::kArjEarlyFixedPart)),
      WalkSeed("arj_250_two_members", kArj, ArjTwoMembers(archive_testing::kArjFixedPart)),
  };
}

// ---- fuzz_zip_av_tag: the probe reads the first extra block of the first central header ----

std::string ZipWithExtra(std::string_view extra) {
  return testing_support::ZipOf(
      {{.name = "FILE_ID.DIZ", .data = kDiz, .extra = std::string(extra)}});
}

std::vector<Seed> AvSeeds() {
  const std::string av_block = ByteBuilder().U16(7).U16(4).Bytes("AVIN").str();
  const std::string marked = ZipWithExtra(av_block);
  auto seed = [](std::string name, std::string bytes) {
    return Seed{"fuzz_zip_av_tag", std::move(name), std::move(bytes)};
  };
  return {
      seed("marked", marked),
      seed("other_extra", ZipWithExtra(ByteBuilder().U16(0x5455).U16(0).str())),
      seed("no_extra", testing_support::ZipOf({{"FILE_ID.DIZ", kDiz}})),
      // The read of a whole empty file is a read of 0 bytes before any other.
      seed("empty", ""),
      // The stored offsets count from the stub's first byte, not the archive's.
      seed("stub_in_front", "MZ" + std::string(60, '\0') + marked),
  };
}

// ---- fuzz_command_line: one argument, the whole command tail ----

std::vector<Seed> CommandLineSeeds() {
  auto seed = [](std::string name, std::string_view tail) {
    return Seed{"fuzz_command_line", std::move(name), std::string(tail)};
  };
  return {
      seed("zip_all_options", "DEMO.ZIP DESC.TXT /D /U /AV"),
      seed("lower_case_options", "demo.arj desc.txt /a:Added text /av /d /u"),
      seed("dos_paths", "C:\\UP\\DEMO.LZH C:\\BBS\\FILES.BBS /D"),
      seed("extra_blanks", "   X.ZIP    D.TXT   /A:/D/AV  /U  "),
      seed("partial_type", "X.ZI D.TXT"),
      seed("refused_type", "README.TXT DESC.TXT"),
      seed("no_extension", "ARCHIVE DESC"),
      seed("one_word", "DEMO.ZIP"),
      seed("code_page_437", "\x80\x9a.ZIP \xe1.TXT /A:\xfe"),
  };
}

// ---- fuzz_library_members: the first byte picks the reading, in the order of the target's ----

enum LibraryReading : char { k7z, kTar, kTarGzip };

std::vector<Seed> LibrarySeeds() {
  const std::vector<testing_support::ImageMember> members = {
      {"FILE_ID.DIZ", kDiz, archive_testing::kDay3.UnixNoon()},
      {"docs", "", archive_testing::kDay1.UnixNoon(), true},
      {"docs/README.TXT", "hello", archive_testing::kDay1.UnixNoon()}};
  const std::string tar = testing_support::TarImage(members);
  auto seed = [](std::string name, LibraryReading reading, std::string_view file) {
    return Seed{"fuzz_library_members", std::move(name),
                static_cast<char>(reading) + std::string(file)};
  };
  return {
      seed("7z_copy_three_members", k7z, testing_support::SevenZipImage(members)),
      seed("tar_three_members", kTar, tar),
      seed("tar_gzip_three_members", kTarGzip, testing_support::GzipImage(tar)),
  };
}

// ---- fuzz_diz_lines: the bytes of FILE_ID.DIZ ----

std::string FortyLines() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

std::vector<Seed> DizSeeds() {
  auto seed = [](std::string name, std::string text) {
    return Seed{"fuzz_diz_lines", std::move(name), std::move(text)};
  };
  return {
      seed("crlf_lines", kDiz + "Last line without end"),
      seed("lone_lf_and_cr", "one\ntwo\rthree\r\r\nfour\n\r"),
      seed("end_mark_inside", "shown\r\n\x1anot read\r\n"),
      seed("forty_lines", FortyLines()),
      seed("blank_lines", "\r\n\r\n   \r\n\t\r\n"),
      seed("code_page_437", "\xc9\xcd\xcd\xbb\r\n\xba \xfe DIZ \xba\r\n\xc8\xcd\xcd\xbc\r\n"),
      // Colour kept; a key reassignment, a screen clear, OSC, DCS, SOS, PM, APC and two-byte
      // sequences removed; strings left open; a lone ESC.
      seed("escape_sequences",
           "\x1b[1;33mCOOL\x1b[0m \xb0\xb1\r\n"
           "\x1b[0;65;\"DEL *.*\";13p\x1b[2J\x1b[?25l\r\n"
           "\x1b]0;title\a\x1b]8;;http://x/\x1b\\link\r\n"
           "\x1bPq\x1b\\\x1bXs\x1b\\\x1b^p\x1b\\\x1b_a\x1b\\\x1b(B\x1b"
           "c\r\n"
           "\x1b]52;c;open\r\n\x1bPopen\r\n\x1b[12;\x1b\r\n"),
      seed("control_bytes", std::string("nul\0 bel\a bs\b ff\f del\x7f tab\t\r\n"sv)),
      // Cursor-forward: one, five, none, zero, past column 80, inside colour.
      seed("cursor_forward",
           "\xdb\x1b[1C\xdb\x1b[5C\xdb\x1b[C\xdb\x1b[0C\xdb\r\n" + std::string(78, '\xb1') +
               "\x1b[5C|\x1b[99C\r\n\x1b[1;31m\xdc\x1b[3C\x1b[0m\xdf\x1b[5;3C\r\n"),
      // UTF-8 behind a byte-order mark alone in its line: accents, box drawing, a block.
      seed("utf8_with_a_mark",
           "\xef\xbb\xbf\r\nCaf\xc3\xa9 na\xc3\xafve\r\n\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n"
           "\x1b[33m\xe2\x96\x88\x1b[2C\xe2\x96\x88\x1b[0m\r\n"),
      // Valid UTF-8 with a character code page 437 lacks, and art that reads as UTF-8 "ij".
      seed("utf8_without_a_form", "Caf\xc3\xa9 5 \xe2\x82\xac\r\n\xc4\xb3\xc4\xb3\r\n"),
      // With its "| " a line of 32749 bytes is one byte too long for a text.
      seed("line_at_the_limit", "short\r\n" + std::string(32749, 'b') + "\r\n"),
      // Read whole: with its "| " it fits a text; the header line written from it is longer.
      seed("first_line_longer_than_a_header_text", std::string(32720, 'a') + "\r\n"),
  };
}

// ---- copies of real archives under 2 KB from the corpus ----

std::optional<std::string> Contents(const fs::path& file) {
  if (!fs::is_regular_file(file)) return std::nullopt;
  return testing_support::ReadFile(file);
}

struct RealArchive {
  const char* target;
  std::optional<WalkType> walk_type;  // for fuzz_archive_walk, the kind
  const char* path;                   // in the corpus
};

constexpr RealArchive kRealArchives[] = {
    {"fuzz_archive_walk", kArc, "arc/t.arc"},
    {"fuzz_archive_walk", kLzh, "lzh/lh2_222_subdir.lzh"},
    {"fuzz_archive_walk", kLzh, "lzh/lha213_subdir.lzh"},
    {"fuzz_archive_walk", kLzh, "lzh/lha255e_subdir.lzh"},
    {"fuzz_archive_walk", kLzh, "lzh/test-msdos-l2.lha"},
    {"fuzz_archive_walk", kZip, "zip/COMPRESS-621.zip"},
    {"fuzz_archive_walk", kZip, "zip/SHRUNK.ZIP"},
    {"fuzz_archive_walk", kZip, "zip/Zip.none.datadescriptors.zip"},
    {"fuzz_archive_walk", kZip, "zip/test_read_format_zip_length_at_end.zip"},
    {"fuzz_archive_walk", kZip, "zip/test_read_format_zip_sfx.bin"},
    {"fuzz_archive_walk", kZoo, "zoo/t.zoo"},
    {"fuzz_archive_walk", kArj, "arj/p.arj"},
    {"fuzz_archive_walk", kRar, "rar/commented.rar"},
    {"fuzz_archive_walk", kRar, "rar/directories.rar"},
    {"fuzz_archive_walk", kRar, "rar/encrypted_only_files.rar"},
    {"fuzz_archive_walk", kRar, "rar/latest_winrar.rar"},
    {"fuzz_archive_walk", kRar, "rar/linux_rar.rar"},
    {"fuzz_zip_av_tag", std::nullopt, "zip/COMPRESS-621.zip"},
    {"fuzz_zip_av_tag", std::nullopt, "zip/SHRUNK.ZIP"},
    {"fuzz_zip_av_tag", std::nullopt, "zip/test_read_format_zip_sfx.bin"},
};

// Empty when a corpus file cannot be read.
std::optional<std::vector<Seed>> RealSeeds(const fs::path& corpus) {
  std::vector<Seed> seeds;
  for (const RealArchive& real : kRealArchives) {
    const std::optional<std::string> bytes = Contents(corpus / real.path);
    if (!bytes) {
      std::fprintf(stderr, "cannot read %s\n", (corpus / real.path).c_str());
      return std::nullopt;
    }
    std::string name = "real_" + fs::path(real.path).filename().string();
    if (real.walk_type) {
      seeds.push_back(WalkSeed(std::move(name), *real.walk_type, *bytes));
    } else {
      seeds.push_back({real.target, std::move(name), *bytes});
    }
  }
  return seeds;
}

// ---- writing and checking ----

bool Write(const fs::path& seeds_folder, const Seed& seed) {
  fs::create_directories(seeds_folder / seed.target);
  std::ofstream out(seeds_folder / seed.target / seed.name, std::ios::binary | std::ios::trunc);
  out << seed.bytes;
  return static_cast<bool>(out.flush());
}

bool Matches(const fs::path& seeds_folder, const Seed& seed) {
  const std::optional<std::string> committed = Contents(seeds_folder / seed.target / seed.name);
  if (committed == seed.bytes) return true;
  std::fprintf(stderr, "%s/%s: %s\n", seed.target.c_str(), seed.name.c_str(),
               committed ? "differs from what the builders make" : "missing");
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: make_fuzz_seeds [--check] SEEDS_FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) return Usage();
  const fs::path seeds_folder = argv[argc - 1];

  std::vector<Seed> seeds;
  for (auto make :
       {WalkSeeds, DirectorySeeds, RarSeeds, AvSeeds, CommandLineSeeds, DizSeeds, LibrarySeeds}) {
    for (Seed& seed : make()) seeds.push_back(std::move(seed));
  }
  if (const std::optional<fs::path> corpus = testing_support::CorpusDirectory()) {
    const std::optional<std::vector<Seed>> real = RealSeeds(*corpus);
    if (!real) return 1;
    seeds.insert(seeds.end(), real->begin(), real->end());
  } else {
    std::printf("no corpus (UPDESC_CORPUS_DIR): the real-archive seeds are left out\n");
  }

  int failed = 0;
  for (const Seed& seed : seeds) {
    if (!(check ? Matches(seeds_folder, seed) : Write(seeds_folder, seed))) ++failed;
  }
  if (!check && failed > 0) std::fprintf(stderr, "%d seeds not written\n", failed);
  std::printf("%zu seeds %s\n", seeds.size() - failed,
              check ? "are as the builders make them" : "written");
  return failed == 0 ? 0 : 1;
}
