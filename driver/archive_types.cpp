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

constexpr Archiver kVerifier = {"pkunzip", PkunzipTest};

constexpr Archiver kZipExtractors[] = {
    {"pkunzip", Pkunzip}, {"unzip", Unzip}, {"7zz", SevenZip}, {"7z", SevenZip}, {"bsdtar", Bsdtar},
};
constexpr Archiver kArjExtractors[] = {{"arj", Arj}, {"7zz", SevenZip}, {"7z", SevenZip}};
constexpr Archiver kLzhExtractors[] = {
    {"lhasa", Lhasa}, {"bsdtar", Bsdtar}, {"7zz", SevenZip}, {"7z", SevenZip}};

constexpr ArchiveType kArchiveTypes[] = {
    {".ZIP", kZipExtractors, &kVerifier},
    {".ARJ", kArjExtractors, nullptr},
    {".LZH", kLzhExtractors, nullptr},
};

// The type check searches one text for the extension text: it must list the rows in order.
constexpr std::string_view kKnownExtensions = ".ZIP.ARJ.LZH";
static_assert([] {
  std::string_view rest = kKnownExtensions;
  for (const ArchiveType& type : kArchiveTypes) {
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
                                            const std::string& archive, const std::string& member) {
  std::vector<Candidate> candidates;
  if (const ArchiveType* type = ArchiveTypeOf(extension_text)) {
    for (const Archiver& archiver : type->extractors) {
      candidates.push_back({std::string(archiver.program), archiver.arguments(archive, member)});
    }
  }
  return candidates;
}

std::string_view KnownExtensions() { return kKnownExtensions; }

}  // namespace driver
