// The table of archive types and the arguments of each archiver.
#include "driver/archive_types.h"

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

using archive::LibraryFilter;
using archive::LibraryFormat;
using archive::LibraryReading;

constexpr ArchiveType kArchiveTypes[] = {
    {".ZIP", kZipExtractors, &kVerifier},
    {".ARJ", kArjExtractors, nullptr},
    {".LZH", kLzhExtractors, nullptr},
    {".ARC", kArcExtractors, nullptr},
    {".PAK", kArcExtractors, nullptr},
    {".ZOO", kZooExtractors, nullptr},
    {".7Z", kSevenZipExtractors, nullptr, LibraryReading{LibraryFormat::kSevenZip}},
    {".RAR", kRarExtractors, nullptr, std::nullopt, kRar5Extractors},
    {".TAR", kTarExtractors, nullptr, LibraryReading{LibraryFormat::kTar}},
    {".TGZ", kCompressedTarExtractors, nullptr,
     LibraryReading{LibraryFormat::kTar, LibraryFilter::kGzip}},
    {".TAR.GZ", kCompressedTarExtractors, nullptr,
     LibraryReading{LibraryFormat::kTar, LibraryFilter::kGzip}},
    {".TBZ", kCompressedTarExtractors, nullptr,
     LibraryReading{LibraryFormat::kTar, LibraryFilter::kBzip2}},
    {".TAR.BZ2", kCompressedTarExtractors, nullptr,
     LibraryReading{LibraryFormat::kTar, LibraryFilter::kBzip2}},
    {".TXZ", kCompressedTarExtractors, nullptr,
     LibraryReading{LibraryFormat::kTar, LibraryFilter::kXz}},
    {".TAR.XZ", kCompressedTarExtractors, nullptr,
     LibraryReading{LibraryFormat::kTar, LibraryFilter::kXz}},
};

// The old type check searches one text for the extension text: it lists the first rows in order.
constexpr std::string_view kKnownExtensions = ".ZIP.ARJ.LZH";
static_assert([] {
  std::string_view rest = kKnownExtensions;
  for (const ArchiveType& type : kArchiveTypes) {
    if (rest.empty()) return true;
    if (!rest.starts_with(type.extension)) return false;
    rest.remove_prefix(type.extension.size());
  }
  return rest.empty();
}());

}  // namespace

const ArchiveType* ArchiveTypeOf(std::string_view extension_text) {
  for (const ArchiveType& type : kArchiveTypes) {
    if (type.extension == extension_text) return &type;
  }
  return nullptr;
}

std::vector<Candidate> ExtractionCandidates(std::string_view extension_text,
                                            std::uint8_t generation, const std::string& archive,
                                            const std::string& member) {
  std::vector<Candidate> candidates;
  if (const ArchiveType* type = ArchiveTypeOf(extension_text)) {
    const bool later = generation != 0 && !type->later_extractors.empty();
    for (const Archiver& archiver : later ? type->later_extractors : type->extractors) {
      candidates.push_back({std::string(archiver.program), archiver.arguments(archive, member)});
    }
  }
  return candidates;
}

std::string_view KnownExtensions() { return kKnownExtensions; }

}  // namespace driver
