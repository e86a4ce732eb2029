// The archivers of each archive type and the arguments of each archiver.
#include "driver/archive_types.h"

#include <algorithm>
#include <cstddef>

#include "archive/type_table.h"

namespace driver {

namespace {

std::vector<std::string> Pkunzip(const std::string& archive, const std::string& member) {
  return {archive, member};
}

std::vector<std::string> PkunzipTest(const std::string& archive, const std::string&) {
  return {archive, "-T"};
}

std::vector<std::string> Unzip(const std::string& archive, const std::string& member) {
  return {"-qq", "-o", archive, member};
}

// A directory of the member's name is extracted alone, never with what is stored under it.
std::vector<std::string> SevenZip(const std::string& archive, const std::string& member) {
  return {"e", "-y", "-p", "-bso0", "-bsp0", "-x!" + member + "/*", "--", archive, member};
}

std::vector<std::string> Bsdtar(const std::string& archive, const std::string& member) {
  return {"-n", "-xf", archive, member};
}

// Without -p arj matches the name alone, in any directory of the archive.
std::vector<std::string> Arj(const std::string& archive, const std::string& member) {
  return {"e", "-+", "-y", "-p", "--", archive, member};
}

// lhasa shows the upper-case names of DOS archives in lower case and matches them so.
std::vector<std::string> Lhasa(const std::string& archive, const std::string& member) {
  std::vector<std::string> arguments = {"eq", archive, member};
  std::string lower = member;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower != member) arguments.push_back(lower);
  return arguments;
}

// -U keeps the stored case of the name; without it nomarch matches and writes lower case.
std::vector<std::string> Nomarch(const std::string& archive, const std::string& member) {
  return {"-U", archive, member};
}

// n and w: no notes and warnings; o: overwrite rather than ask.
std::vector<std::string> Arc(const std::string& archive, const std::string& member) {
  return {"xnow", archive, member};
}

// -D: the member in the directory itself, never in a folder named after the archive; -k skip:
// no Macintosh resource fork beside it. A name without a folder matches at the top level only.
std::vector<std::string> Unar(const std::string& archive, const std::string& member) {
  return {"-o", ".", "-f", "-q", "-D", "-k", "skip", archive, member};
}

constexpr Archiver kVerifier = {"pkunzip", PkunzipTest};

constexpr Archiver kZipExtractors[] = {
    {"pkunzip", Pkunzip}, {"unzip", Unzip}, {"7zz", SevenZip}, {"7z", SevenZip}, {"bsdtar", Bsdtar},
};
constexpr Archiver kArjExtractors[] = {{"arj", Arj}, {"7zz", SevenZip}, {"7z", SevenZip}};
constexpr Archiver kLzhExtractors[] = {
    {"lhasa", Lhasa}, {"bsdtar", Bsdtar}, {"7zz", SevenZip}, {"7z", SevenZip}};

// unar after them: it fails on some squashed members.
constexpr Archiver kArcExtractors[] = {{"nomarch", Nomarch}, {"arc", Arc}, {"unar", Unar}};
constexpr Archiver kZooExtractors[] = {{"unar", Unar}};
constexpr Archiver kSevenZipExtractors[] = {
    {"7zz", SevenZip}, {"7z", SevenZip}, {"bsdtar", Bsdtar}, {"unar", Unar}};
// RAR 1.5 to 4: unar unpacks every kind, solid too; bsdtar writes wrong bytes for RAR 1.5 and
// 2.0 and stops at a solid archive. RAR 5: bsdtar unpacks every kind; unar 1.10 writes nothing
// for a solid archive's later members. Debian's 7-Zip unpacks no RAR.
constexpr Archiver kRarExtractors[] = {
    {"unar", Unar}, {"bsdtar", Bsdtar}, {"7zz", SevenZip}, {"7z", SevenZip}};
constexpr Archiver kRar5Extractors[] = {
    {"bsdtar", Bsdtar}, {"unar", Unar}, {"7zz", SevenZip}, {"7z", SevenZip}};
constexpr Archiver kTarExtractors[] = {
    {"bsdtar", Bsdtar}, {"7zz", SevenZip}, {"7z", SevenZip}, {"unar", Unar}};
// 7-Zip sees a compressed TAR as one compressed file and finds no member in it.
constexpr Archiver kCompressedTarExtractors[] = {{"bsdtar", Bsdtar}, {"unar", Unar}};

// One row per type of the type table.
constexpr Extraction kExtractions[] = {
    {"ZIP", kZipExtractors, &kVerifier},
    {"ARJ", kArjExtractors},
    {"LZH", kLzhExtractors},
    {"ARC", kArcExtractors},
    {"PAK", kArcExtractors},
    {"ZOO", kZooExtractors},
    {"7Z", kSevenZipExtractors},
    {"RAR", kRarExtractors, nullptr, kRar5Extractors},
    {"TAR", kTarExtractors},
    {"TAR.GZ", kCompressedTarExtractors},
    {"TAR.BZ2", kCompressedTarExtractors},
    {"TAR.XZ", kCompressedTarExtractors},
    // unar takes a .TAZ for one compressed file too; a .TAR.Z it reads as a TAR.
    {"TAR.Z", kCompressedTarExtractors},
};

constexpr const Extraction* ExtractionOfType(std::string_view type) {
  for (const Extraction& extraction : kExtractions) {
    if (extraction.type == type) return &extraction;
  }
  return nullptr;
}

// Every type of the table has one row here, and every row here is a type of the table.
static_assert(std::ranges::all_of(archive::kArchiveTypes, [](const archive::ArchiveTypeRow& row) {
  return std::ranges::count(kExtractions, row.type, &Extraction::type) == 1;
}));
static_assert(std::ranges::all_of(kExtractions, [](const Extraction& extraction) {
  return std::ranges::any_of(archive::kArchiveTypes, [&](const archive::ArchiveTypeRow& row) {
    return row.type == extraction.type;
  });
}));

// The old type check searches one text for the extension text; each of its parts is still a
// walked type of the table.
constexpr std::string_view kKnownExtensions = ".ZIP.ARJ.LZH";
static_assert([] {
  for (std::size_t at = 0; at < kKnownExtensions.size(); at += 4) {
    const std::string_view part = kKnownExtensions.substr(at, 4);
    const bool walked = std::ranges::any_of(archive::kArchiveTypes, [&](const auto& row) {
      return row.extension == part && row.reading.walked_type != 0;
    });
    if (!walked) return false;
  }
  return kKnownExtensions.size() % 4 == 0;
}());

}  // namespace

const Extraction* ExtractionOf(std::string_view extension_text) {
  const archive::ArchiveTypeRow* row = archive::ArchiveTypeNamed(extension_text);
  return row == nullptr ? nullptr : ExtractionOfType(row->type);
}

std::vector<Candidate> ExtractionCandidates(std::string_view extension_text,
                                            std::uint8_t generation, const std::string& archive,
                                            const std::string& member) {
  std::vector<Candidate> candidates;
  if (const Extraction* extraction = ExtractionOf(extension_text)) {
    const bool later = generation != 0 && !extraction->later_extractors.empty();
    for (const Archiver& archiver :
         later ? extraction->later_extractors : extraction->extractors) {
      candidates.push_back({std::string(archiver.program), archiver.arguments(archive, member)});
    }
  }
  return candidates;
}

std::string_view KnownExtensions() { return kKnownExtensions; }

}  // namespace driver
