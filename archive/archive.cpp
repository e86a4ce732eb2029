// Opening an archive, walking its headers and closing it: the only code that positions and
// reads the archive file. Each header costs one positioning, one read and one positioning back.
#include "archive/archive.h"

#include <algorithm>
#include <optional>
#include <string>

#include "archive/formats.h"
#include "archive/layouts.h"
#include "support/os.h"
#include "support/text.h"

namespace archive {

namespace {

constexpr std::size_t kMaskLength = 12;

// The first extension under which the directory holds a file, or empty. A "." anywhere, even in
// a directory part, means the caller named the extension.
std::string ProbedExtension(const std::string& upper_name) {
  if (upper_name.find('.') != std::string::npos) return {};
  std::string found;
  auto probe = [&](std::string_view extension) {
    const std::string candidate = upper_name + std::string(extension);
    if (!support::FindFirstName(candidate, support::kOrdinaryFiles).empty()) {
      found = extension;
    }
    return !found.empty();
  };
  [&]<typename... Format>(FormatList<Format...>) {
    (std::any_of(std::begin(Format::kExtensions), std::end(Format::kExtensions), probe) || ...);
  }(Formats{});
  return found;
}

// The format named by the name's last three characters (an extension without its ".").
std::optional<std::int16_t> TypeOfName(const std::string& upper_name) {
  const std::string ending = support::RightPart(upper_name, 3);
  std::optional<std::int16_t> type;
  [&]<typename... Format>(FormatList<Format...>) {
    auto names = [&](std::string_view extension) { return extension.substr(1) == ending; };
    static_cast<void>(
        ((std::any_of(std::begin(Format::kExtensions), std::end(Format::kExtensions), names)
              ? (type = Format::kType, true)
              : false) ||
         ...));
  }(Formats{});
  return type;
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
template <typename Format>
[[gnu::noinline]] bool HeldWhenReadWhole(ArchiveSession& session, std::int64_t position) {
  const std::size_t length = Format::WholeLength(HeaderOf(session));
  if (length <= session.HeaderBuffer.size() ||
      session.HeaderBuffer.size() < std::size_t{kHeaderBytes}) {
    return false;
  }
  support::SeekTo(session.ArchiveFile, position);
  support::ReadBytesInto(session.ArchiveFile, static_cast<int>(length), session.HeaderBuffer);
  return Format::FieldsHeld(HeaderOf(session));
}

// True when the header just read at `position` holds every field read, read again whole where
// it needs to be.
template <typename Format>
bool HeaderHeld(ArchiveSession& session, std::int64_t position) {
  if (Format::FieldsHeld(HeaderOf(session))) [[likely]] {
    return true;
  }
  return HeldWhenReadWhole<Format>(session, position);
}

bool NameSelected(const ArchiveSession& session, std::string_view name) {
  return !name.empty() && (session.MaskTakesEveryName || PatternMatches(session.MaskPattern, name));
}

// Steps from header to header until one is selected or the walk ends. Every step goes strictly
// forward (ZOO chains are cut where they do not), so the walk is bounded by the file's size.
// A step runs once per member: the format is a constant and everything it calls is inlined, so
// each rule is resolved once rather than per field.
template <typename Format>
[[gnu::flatten]] std::int16_t WalkToSelectedIn(ArchiveSession& session) {
  while (true) {
    const std::int64_t here = support::Position(session.ArchiveFile);
    auto next = Format::Next(HeaderOf(session), here);
    if (!next) return kNoMoreMembers;
    ReadHeaderAt(session, *next);
    if (Format::IsEnd(HeaderOf(session)) || !HeaderHeld<Format>(session, *next)) {
      return kNoMoreMembers;
    }
    support::SeekTo(session.ArchiveFile, *next);
    if (NameSelected(session, Format::Name(HeaderOf(session)))) return kOnMember;
  }
}

// Reads the start of the file and, for a format whose header names where its members start
// (ZOO), the first header there; the position of the first member header, or nullopt when the
// file lacks its format's signature.
template <typename Format>
std::optional<std::int64_t> FirstHeader(ArchiveSession& session) {
  ReadHeaderAt(session, kFirstPosition);
  if (!Format::HasSignature(HeaderOf(session))) return std::nullopt;
  auto first = Format::FirstHeader(HeaderOf(session));
  if (first && *first != kFirstPosition) ReadHeaderAt(session, *first);
  return first;
}

template <typename Format>
std::int16_t StandOnFirstSelected(ArchiveSession& session) {
  auto first = FirstHeader<Format>(session);
  // A header is only ever made current when it can be reported whole.
  if (!first || !HeaderHeld<Format>(session, *first)) return kNoMoreMembers;
  support::SeekTo(session.ArchiveFile, *first);
  if (NameSelected(session, Format::Name(HeaderOf(session)))) return kOnMember;
  return WalkToSelectedIn<Format>(session);
}

// True when ArchiveNext is to step: an archive is open (else the status becomes -1) and the
// status is 0 (any other is left alone).
bool MayStep(const ArchiveSession& session, std::int16_t& status) {
  if (session.ArchiveFile == 0) {
    status = kNoArchiveOpen;
    return false;
  }
  return status == kOnMember;
}

}  // namespace

template <typename Format>
void ArchiveNextIn(ArchiveSession& session, std::int16_t& status) {
  if (MayStep(session, status)) status = WalkToSelectedIn<Format>(session);
}

// Every format's step, made here where it is defined.
template void ArchiveNextIn<ZipFormat>(ArchiveSession&, std::int16_t&);
template void ArchiveNextIn<LzhFormat>(ArchiveSession&, std::int16_t&);
template void ArchiveNextIn<ArcFormat>(ArchiveSession&, std::int16_t&);
template void ArchiveNextIn<ZooFormat>(ArchiveSession&, std::int16_t&);
template void ArchiveNextIn<ArjFormat>(ArchiveSession&, std::int16_t&);
static_assert(
    []<typename... Format>(FormatList<Format...>) { return sizeof...(Format); }(Formats{}) == 5,
    "a format added to Formats needs its step made above");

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
  ForFormat(*type, [&](auto format) { status = StandOnFirstSelected<decltype(format)>(session); });
}

// Flattened: the steps of all formats are then one function, entered once per member.
[[gnu::flatten]] void ArchiveNext(ArchiveSession& session, std::int16_t& status) {
  if (!MayStep(session, status)) return;
  status = WithFormat(
      session.ArchiveType, [&](auto format) { return WalkToSelectedIn<decltype(format)>(session); },
      [] { return kNoMoreMembers; });
}

void ArchiveClose(ArchiveSession& session) {
  if (session.ArchiveFile == 0) return;
  support::CloseFile(session.ArchiveFile);
  session.ArchiveFile = 0;
}

}  // namespace archive
