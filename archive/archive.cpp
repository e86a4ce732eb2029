// Opening an archive, walking its headers and closing it: the only code that positions and
// reads the archive file. Each header costs one positioning, one read and one positioning back.
#include "archive/archive.h"

#include <optional>
#include <string>

#include "archive/headers.h"
#include "archive/layouts.h"
#include "support/os.h"
#include "support/text.h"

namespace archive {

namespace {

constexpr std::size_t kMaskLength = 12;
constexpr int kTypeEndingLength = 3;

// Tried in this order on a name that holds no "." at all.
constexpr std::string_view kProbedExtensions[] = {".ZIP", ".LZH", ".ARC", ".PAK", ".ZOO", ".ARJ"};

struct TypeByEnding {
  std::string_view ending;
  std::int16_t type;
};
constexpr TypeByEnding kTypesByEnding[] = {{"ARC", kArcType}, {"LZH", kLzhType}, {"PAK", kArcType},
                                           {"ZIP", kZipType}, {"ZOO", kZooType}, {"ARJ", kArjType}};

support::ByteView HeaderOf(const ArchiveSession& session) {
  return support::AsBytes(session.HeaderBuffer);
}

// The first extension under which the directory holds a file, or empty. A "." anywhere, even in
// a directory part, means the caller named the extension.
std::string ProbedExtension(const std::string& upper_name) {
  if (upper_name.find('.') != std::string::npos) return {};
  for (std::string_view extension : kProbedExtensions) {
    std::string candidate = upper_name + std::string(extension);
    if (!support::FindFirstName(candidate, support::kOrdinaryFiles).empty()) {
      return std::string(extension);
    }
  }
  return {};
}

std::optional<std::int16_t> TypeOfName(const std::string& upper_name) {
  std::string ending = support::RightPart(upper_name, kTypeEndingLength);
  for (const auto& entry : kTypesByEnding) {
    if (ending == entry.ending) return entry.type;
  }
  return std::nullopt;
}

// Leaves the file where the read stopped.
void ReadHeaderAt(ArchiveSession& session, std::int64_t position) {
  support::SeekTo(session.ArchiveFile, position);
  support::ReadBytesInto(session.ArchiveFile, kHeaderBytes, session.HeaderBuffer);
  ++session.HeaderReads;
}

// A header whose fields are not all held in the first read may state a longer length (LZH
// levels 2 and 3, ZIP64): it is read again whole, unless the file ended within the first read.
// True when the header then holds every field read.
[[gnu::noinline]] bool HeldWhenReadWhole(ArchiveSession& session, std::int16_t type,
                                         std::int64_t position) {
  const std::size_t length = headers::WholeLength(type, HeaderOf(session));
  if (length <= session.HeaderBuffer.size() ||
      session.HeaderBuffer.size() < std::size_t{kHeaderBytes}) {
    return false;
  }
  support::SeekTo(session.ArchiveFile, position);
  support::ReadBytesInto(session.ArchiveFile, static_cast<int>(length), session.HeaderBuffer);
  return headers::FieldsHeld(type, HeaderOf(session));
}

// True when the header just read at `position` holds every field read, read again whole where
// it needs to be.
bool HeaderHeld(ArchiveSession& session, std::int16_t type, std::int64_t position) {
  if (headers::FieldsHeld(type, HeaderOf(session))) [[likely]] {
    return true;
  }
  return HeldWhenReadWhole(session, type, position);
}

bool NameSelected(const ArchiveSession& session, std::string_view name) {
  return !name.empty() && (session.MaskTakesEveryName || PatternMatches(session.MaskPattern, name));
}

bool Selected(const ArchiveSession& session) {
  return NameSelected(session, EntryNameView(session));
}

// Steps from header to header until one is selected or the walk ends. Every step goes strictly
// forward (ZOO chains are cut where they do not), so the walk is bounded by the file's size.
// A step runs once per member: the format is a constant and everything it calls is inlined, so
// each rule is resolved once rather than per field.
template <std::int16_t kType>
[[gnu::flatten]] std::int16_t WalkToSelectedIn(ArchiveSession& session) {
  while (true) {
    const std::int64_t here = support::Position(session.ArchiveFile);
    auto next = headers::NextPosition(kType, HeaderOf(session), here);
    if (!next) return kNoMoreMembers;
    ReadHeaderAt(session, *next);
    if (headers::IsEnd(kType, HeaderOf(session)) || !HeaderHeld(session, kType, *next)) {
      return kNoMoreMembers;
    }
    support::SeekTo(session.ArchiveFile, *next);
    if (NameSelected(session, headers::Name(kType, HeaderOf(session)))) return kOnMember;
  }
}

// Flattened too: the five steps are then one function, entered once per member.
[[gnu::flatten]] std::int16_t WalkToSelected(ArchiveSession& session) {
  switch (session.ArchiveType) {
    case kArcType:
      return WalkToSelectedIn<kArcType>(session);
    case kLzhType:
      return WalkToSelectedIn<kLzhType>(session);
    case kZipType:
      return WalkToSelectedIn<kZipType>(session);
    case kZooType:
      return WalkToSelectedIn<kZooType>(session);
    case kArjType:
      return WalkToSelectedIn<kArjType>(session);
    default:
      return kNoMoreMembers;
  }
}

// Reads the start of the file and, for ZOO, the first directory entry it names; the position of
// the first member header, or nullopt when the file lacks its format's signature.
std::optional<std::int64_t> FirstHeader(ArchiveSession& session) {
  ReadHeaderAt(session, headers::kFirstPosition);
  if (!headers::HasSignature(session.ArchiveType, HeaderOf(session))) return std::nullopt;
  if (session.ArchiveType != kZooType) return headers::kFirstPosition;
  auto first = headers::ZooFirstEntry(HeaderOf(session));
  if (first) ReadHeaderAt(session, *first);
  return first;
}

std::int16_t StandOnFirstSelected(ArchiveSession& session) {
  auto first = FirstHeader(session);
  // A header is only ever made current when it can be reported whole.
  if (!first || !HeaderHeld(session, session.ArchiveType, *first)) return kNoMoreMembers;
  support::SeekTo(session.ArchiveFile, *first);
  if (Selected(session)) return kOnMember;
  return WalkToSelected(session);
}

}  // namespace

void ArchiveOpen(ArchiveSession& session, std::string_view name, std::string_view mask,
                 std::int16_t& status) {
  status = kOnMember;
  session.EntryMask = std::string(mask.substr(0, kMaskLength));
  session.MaskPattern = NamePatternOf(session.EntryMask);
  session.MaskTakesEveryName = TakesEveryName(session.MaskPattern);
  std::string upper_name = support::UpperCase(name);
  // The file system finds names case-insensitively; a missing archive is created as spelled.
  std::string extension = ProbedExtension(upper_name);
  auto type = TypeOfName(upper_name + extension);
  if (!type) {
    session.ArchiveFile = 0;
    status = kNoMoreMembers;
    return;
  }
  session.ArchiveType = *type;
  int number = support::FreeFileNumber();
  support::OpenFile(number, std::string(name) + extension, support::FileMode::kBinary);
  session.ArchiveFile = static_cast<std::int16_t>(number);
  status = StandOnFirstSelected(session);
}

void ArchiveNext(ArchiveSession& session, std::int16_t& status) {
  if (session.ArchiveFile == 0) {
    status = kNoArchiveOpen;
    return;
  }
  if (status != kOnMember) return;
  status = WalkToSelected(session);
}

void ArchiveClose(ArchiveSession& session) {
  if (session.ArchiveFile == 0) return;
  support::CloseFile(session.ArchiveFile);
  session.ArchiveFile = 0;
}

}  // namespace archive
