// Opening an archive, walking its headers and closing it: with zip_directory_search.cpp, the only
// code that positions and reads the archive file. Each header costs one positioning, one read and
// one positioning back; finding a ZIP's central directory from the end of the file costs a few
// reads more, once.
#include "archive/archive.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"
#include "archive/type_table.h"
#include "archive/walk.h"
#include "support/files.h"
#include "support/names.h"
#include "support/text.h"

namespace archive {

namespace {

constexpr std::size_t kMaskLength = 12;

// An extension the reader walks (".ARC") and the type code it names.
struct WalkedExtension {
  std::string_view extension;
  std::int16_t type = 0;
};

constexpr std::size_t kWalkedCount = std::ranges::count_if(
    kArchiveTypes, [](const ArchiveTypeRow& row) { return row.reading.walked_type != 0; });

// The walked rows of the type table, in its order.
constexpr auto kWalkedExtensions = [] {
  std::array<WalkedExtension, kWalkedCount> walked{};
  std::size_t at = 0;
  for (const ArchiveTypeRow& row : kArchiveTypes) {
    if (row.reading.walked_type != 0) walked[at++] = {row.extension, row.reading.walked_type};
  }
  return walked;
}();

// Every walked type code of the table is a format's, and every format reached from a type code
// has a row: a format added to Formats needs its row, and a row its format.
template <typename... Format>
constexpr bool TableNamesEachFormat(FormatList<Format...>) {
  auto named = [](std::int16_t type) {
    return std::ranges::any_of(kWalkedExtensions,
                               [type](const WalkedExtension& w) { return w.type == type; });
  };
  const bool each_format_named = ((kReadsDirectory<Format> || named(Format::kType)) && ...);
  const bool each_row_a_format = std::ranges::all_of(kWalkedExtensions, [](const auto& w) {
    return ((!kReadsDirectory<Format> && Format::kType == w.type) || ...);
  });
  return each_format_named && each_row_a_format;
}
static_assert(TableNamesEachFormat(Formats{}));

// The first extension under which the directory holds a file, or empty. A "." anywhere, even in
// a directory part, means the caller named the extension.
std::string ProbedExtension(const std::string& upper_name) {
  if (upper_name.find('.') != std::string::npos) return {};
  for (const WalkedExtension& walked : kWalkedExtensions) {
    const std::string candidate = upper_name + std::string(walked.extension);
    if (!support::FindFirstName(candidate, support::kOrdinaryFiles).empty()) {
      return std::string(walked.extension);
    }
  }
  return {};
}

// The format named by the name's last three characters (an extension without its ".").
std::optional<std::int16_t> TypeOfName(const std::string& upper_name) {
  const std::string ending = support::RightPart(upper_name, 3);
  for (const WalkedExtension& walked : kWalkedExtensions) {
    if (walked.extension.substr(1) == ending) return walked.type;
  }
  return std::nullopt;
}

// Leaves the file where the read stopped.
void ReadHeaderAt(ArchiveSession& session, std::int64_t position) {
  support::SeekTo(session.ArchiveFile, position);
  support::ReadBytesInto(session.ArchiveFile, kHeaderBytes, session.HeaderBuffer);
  ++session.HeaderReads;
}

// What the walk reads of the header held, asked of the format's rules one by one as the walk
// needs them; valid until the header buffer is read into again.
template <typename Format>
class WalkedHeader {
 public:
  explicit WalkedHeader(ByteView b) : bytes_(b) {}
  bool IsEnd() const { return Format::IsEnd(bytes_); }
  bool FieldsHeld() const { return Format::FieldsHeld(bytes_); }
  std::string_view Name() const { return Format::Name(bytes_); }
  std::uint64_t Original() const { return Format::SizesOf(bytes_).original; }
  StoredDate Date() const { return Format::DateStored(bytes_); }
  std::optional<std::int64_t> Next(std::int64_t position) const {
    return Format::Next(bytes_, position);
  }

 private:
  ByteView bytes_;
};

// The same for a format whose fields have no fixed places (RAR): decoded once, in one pass.
template <typename Format>
requires requires(ByteView b) { Format::Decode(b); }
class WalkedHeader<Format> {
 public:
  explicit WalkedHeader(ByteView b) : fields_(Format::Decode(b)) {}
  bool IsEnd() const { return fields_.end; }
  bool FieldsHeld() const { return fields_.held; }
  std::string_view Name() const { return fields_.name; }
  std::uint64_t Original() const { return fields_.sizes.original; }
  StoredDate Date() const { return fields_.date; }
  std::optional<std::int64_t> Next(std::int64_t position) const {
    return Format::Next(fields_, position);
  }

 private:
  decltype(Format::Decode(ByteView{})) fields_;
};

// A header whose fields are not all held in the first read may state a longer length (LZH
// levels 2 and 3, ZIP64, RAR): it is read again whole, unless the file ended within the first
// read. True when it was read again.
template <typename Format>
[[gnu::noinline]] bool ReadWhole(ArchiveSession& session, std::int64_t position) {
  const std::size_t length = Format::WholeLength(HeaderOf(session));
  if (length <= session.HeaderBuffer.size() ||
      session.HeaderBuffer.size() < std::size_t{kHeaderBytes}) {
    return false;
  }
  support::SeekTo(session.ArchiveFile, position);
  support::ReadBytesInto(session.ArchiveFile, static_cast<int>(length), session.HeaderBuffer);
  return true;
}

// True when `header`, just read at `position`, holds every field read, read again whole where
// it needs to be (`header` is then the whole one).
template <typename Format>
bool HeaderHeld(ArchiveSession& session, std::int64_t position, WalkedHeader<Format>& header) {
  if (header.FieldsHeld()) [[likely]] {
    return true;
  }
  if (!ReadWhole<Format>(session, position)) return false;
  header = WalkedHeader<Format>(HeaderOf(session));
  return header.FieldsHeld();
}

// The same for the header just read, taken afresh.
template <typename Format>
bool HeaderHeld(ArchiveSession& session, std::int64_t position) {
  WalkedHeader<Format> header(HeaderOf(session));
  return HeaderHeld<Format>(session, position, header);
}

bool NameSelected(const ArchiveSession& session, std::string_view name) {
  return !name.empty() && (session.MaskTakesEveryName || PatternMatches(session.MaskPattern, name));
}

// ---- Walking ----

// Inside this file only: a ZIP's walk went on from its local headers into its central directory
// and stands on a member there. ArchiveOpen, ArchiveNext and ForEachMember report it as 0.
constexpr std::int16_t kOnDirectoryMember = 2;

std::int16_t Reported(std::int16_t status) {
  return status == kOnDirectoryMember ? kOnMember : status;
}

template <typename Format>
std::int16_t WalkToSelectedIn(ArchiveSession& session, WalkedHeader<Format>& current);

template <typename Format>
std::int16_t StandOnFirstSelectedAt(ArchiveSession& session, std::int64_t position);

// Passes over the first `count` headers of the directory that starts at `first`: the position
// after them, or nothing where the directory ends or is cut before.
std::optional<std::int64_t> DirectoryHeaderAfter(ArchiveSession& session, std::int64_t first,
                                                 std::int32_t count) {
  using Directory = ZipCentralFormat;
  std::optional<std::int64_t> at = first;
  for (std::int32_t passed = 0; at && passed < count; ++passed) {
    ReadHeaderAt(session, *at);
    if (Directory::IsEnd(HeaderOf(session)) || !HeaderHeld<Directory>(session, *at)) {
      return std::nullopt;
    }
    at = Directory::Next(HeaderOf(session), *at);
  }
  return at;
}

// A ZIP's local walk reads nothing but local headers, each once (HeaderReads counts them), and
// reports each but the last it read where that one cannot be (`last_unreported`).
std::int32_t LocalHeadersReported(const ArchiveSession& session, bool last_unreported) {
  return session.HeaderReads - (last_unreported ? 1 : 0);
}

// Where a ZIP's local walk can report no more members after those it has stood on or passed
// over, its central directory, looked for once a walk, lists the members from there on, one
// header per local header and in their order: the session stands on the first of the rest
// that is selected (kOnDirectoryMember, or 9999 for none). Nothing where there is no
// directory; the file is then positioned anywhere.
template <typename Format>
[[gnu::noinline, gnu::cold]] std::optional<std::int16_t> GoOnInDirectory(ArchiveSession& session,
                                                                         bool last_unreported) {
  if (session.CentralDirectoryMissing) return std::nullopt;
  const std::int32_t reported = LocalHeadersReported(session, last_unreported);
  const CentralDirectory directory = FindCentralDirectory(session);
  if (!directory.first_header) {
    session.CentralDirectoryMissing = true;
    return std::nullopt;
  }
  session.FromCentralDirectory = true;
  const std::optional<std::int64_t> rest =
      DirectoryHeaderAfter(session, *directory.first_header, reported);
  if (!rest) return kNoMoreMembers;
  const std::int16_t status = StandOnFirstSelectedAt<typename Format::Directory>(session, *rest);
  return status == kOnMember ? kOnDirectoryMember : status;
}

// The status where a walk of `Format` can report no more members (nor the header it read last,
// where `last_unreported`): the end where it ended where it should, else where its directory
// takes over.
template <typename Format>
std::int16_t WalkEnd(ArchiveSession& session, bool last_unreported) {
  if constexpr (requires { typename Format::Directory; }) {
    if (Format::EndsWalk(HeaderOf(session))) return kNoMoreMembers;
    return GoOnInDirectory<Format>(session, last_unreported).value_or(kNoMoreMembers);
  } else {
    return kNoMoreMembers;
  }
}

// A ZIP member whose sizes follow its data, the header last read, is never reported from its
// local header where the central directory can report it: the step past it could only guess.
template <typename Format>
std::optional<std::int16_t> DirectoryTakesOver(ArchiveSession& session) {
  if constexpr (requires { typename Format::Directory; }) {
    if (Format::SizesAfterData(HeaderOf(session))) [[unlikely]] {
      return GoOnInDirectory<Format>(session, true);
    }
  }
  return std::nullopt;
}

// Makes the first header of a walk, just read at `position`, current, or walks on to the first
// selected one.
template <typename Format>
std::int16_t StandOnSelected(ArchiveSession& session, std::int64_t position) {
  WalkedHeader<Format> header(HeaderOf(session));
  // A header is only ever made current when it can be reported whole.
  if (!HeaderHeld<Format>(session, position, header)) return kNoMoreMembers;
  if (auto status = DirectoryTakesOver<Format>(session)) return *status;
  support::SeekTo(session.ArchiveFile, position);
  if (NameSelected(session, header.Name())) return kOnMember;
  return WalkToSelectedIn<Format>(session, header);
}

template <typename Format>
std::int16_t StandOnFirstSelectedAt(ArchiveSession& session, std::int64_t position) {
  ReadHeaderAt(session, position);
  if (WalkedHeader<Format>(HeaderOf(session)).IsEnd()) return kNoMoreMembers;
  return StandOnSelected<Format>(session, position);
}

// Steps from `current`, the header held, from header to header until one is selected (then
// `current`) or the walk ends. Every step goes strictly forward (ZOO chains are cut where they do
// not), so the walk is bounded by the file's size. A step runs once per member: the format is a
// constant and everything it calls is inlined, so each rule is resolved once rather than per
// field.
template <typename Format>
[[gnu::flatten]] std::int16_t WalkToSelectedIn(ArchiveSession& session,
                                               WalkedHeader<Format>& current) {
  while (true) {
    const std::int64_t here = support::Position(session.ArchiveFile);
    auto next = current.Next(here);
    if (!next) return WalkEnd<Format>(session, false);
    ReadHeaderAt(session, *next);
    current = WalkedHeader<Format>(HeaderOf(session));
    if (current.IsEnd() || !HeaderHeld<Format>(session, *next, current)) {
      return WalkEnd<Format>(session, true);
    }
    if (auto status = DirectoryTakesOver<Format>(session)) return *status;
    support::SeekTo(session.ArchiveFile, *next);
    if (NameSelected(session, current.Name())) return kOnMember;
  }
}

template <typename Format>
std::int16_t WalkToSelectedIn(ArchiveSession& session) {
  WalkedHeader<Format> current(HeaderOf(session));
  return WalkToSelectedIn<Format>(session, current);
}

// An archive of no members has its end mark where the first header would be (ARC); the others
// have none, or (ZIP) an end record found from the end of the file.
template <typename Format>
bool EmptyArchive(ByteView b) {
  if constexpr (requires { Format::IsEmptyArchive(b); }) {
    return Format::IsEmptyArchive(b);
  } else {
    return false;
  }
}

// Why the members of a file of the format are not read, from the bytes at its start.
template <typename Format>
Refusal RefusalAt(ByteView start) {
  if constexpr (requires { Format::RefusalOf(start); }) {
    return Format::RefusalOf(start);
  } else {
    return Refusal::kNone;
  }
}

// From the start of the file, held, reads for a format whose header names where its members
// start (ZOO, RAR 5) the first header there; the position of the first member header, or nullopt
// when the file lacks its format's signature or its members are refused.
template <typename Format>
std::optional<std::int64_t> FirstHeader(ArchiveSession& session) {
  const ByteView start = HeaderOf(session);
  session.SignatureFound = Format::HasSignature(start) || EmptyArchive<Format>(start);
  session.Refused = RefusalAt<Format>(start);
  if (!Format::HasSignature(start) || session.Refused != Refusal::kNone) return std::nullopt;
  auto first = Format::FirstHeader(start);
  if (first && *first != kFirstPosition) ReadHeaderAt(session, *first);
  return first;
}

// A ZIP with no local header at its start (a stub in front, or no member) is an archive when
// its end record is found, and is read from its central directory.
template <typename Format>
std::int16_t OpenWithoutFirstHeader(ArchiveSession& session) {
  if constexpr (requires { typename Format::Directory; }) {
    const CentralDirectory directory = FindCentralDirectory(session);
    session.SignatureFound = directory.end_record;
    if (!directory.first_header) return kNoMoreMembers;
    session.FromCentralDirectory = true;
    return StandOnFirstSelectedAt<typename Format::Directory>(session, *directory.first_header);
  } else {
    return kNoMoreMembers;
  }
}

template <typename Format>
std::int16_t StandOnFirstSelected(ArchiveSession& session) {
  auto first = FirstHeader<Format>(session);
  if (!first) return OpenWithoutFirstHeader<Format>(session);
  return StandOnSelected<Format>(session, *first);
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

// Opening for binary access creates a missing file: the archive, or a link's target, must be
// there first.
bool ArchiveExists(const std::string& name) {
  switch (support::KindOf(name)) {
    case support::EntryKind::kMissing:
      return false;
    case support::EntryKind::kSymbolicLink:
      return support::NameFound(name, support::kWithDirectories);
    default:
      return true;
  }
}

}  // namespace

std::int64_t ShortestStep(std::int16_t type) {
  std::int64_t step = 1;
  ForFormat(type, [&](auto format) { step = decltype(format)::kShortestStep; });
  return step;
}

void ArchiveOpen(ArchiveSession& session, std::string_view name, std::string_view mask,
                 std::int16_t& status) {
  // A session holds one archive: one still open would otherwise stay open, unreachable.
  ArchiveClose(session);
  status = kOnMember;
  session.EntryMask = std::string(mask.substr(0, kMaskLength));
  session.MaskPattern = NamePatternOf(session.EntryMask);
  session.MaskTakesEveryName = TakesEveryName(session.MaskPattern);
  session.SignatureFound = false;
  session.FromCentralDirectory = false;
  session.CentralDirectoryMissing = false;
  session.HeaderReads = 0;
  session.Generation = 0;
  session.Refused = Refusal::kNone;
  std::string upper_name = support::UpperCase(name);
  // The file system finds names case-insensitively.
  std::string extension = ProbedExtension(upper_name);
  auto type = TypeOfName(upper_name + extension);
  if (!type) {
    session.ArchiveFile = 0;
    status = kNoMoreMembers;
    return;
  }
  session.ArchiveType = *type;
  const std::string path = std::string(name) + extension;
  if (!ArchiveExists(path)) {
    session.ArchiveFile = 0;
    status = kNoMoreMembers;
    return;
  }
  int number = support::FreeFileNumber();
  support::OpenFile(number, path, support::FileMode::kBinary);
  session.ArchiveFile = static_cast<std::int16_t>(number);
  ReadHeaderAt(session, kFirstPosition);
  ForFormat(*type, HeaderOf(session), [&](auto format) {
    session.Generation = kGenerationOf<decltype(format)>;
    status = Reported(StandOnFirstSelected<decltype(format)>(session));
  });
}

namespace {

// Runs once per walk, with the format a constant: the fields every walker reads and the step to
// the next member are inlined into one loop around the visitor.
template <typename Format>
[[gnu::flatten]] void VisitMembers(ArchiveSession& session, std::int16_t& status,
                                   MemberVisitor visit) {
  if (status != kOnMember) return;
  WalkedHeader<Format> current(HeaderOf(session));
  while (status == kOnMember) {
    if (!visit(Member{session, current.Name(), current.Original(), DateKeyOf(current.Date())})) {
      return;
    }
    status = WalkToSelectedIn<Format>(session, current);
  }
}

// The visitor is handed on by value, never through a lambda's reference, so that whole-program
// optimisation can follow a walk's one visitor from the caller into the loop and inline it.
template <typename... Format>
void VisitMembersIn(FormatList<Format...>, ArchiveSession& session, std::int16_t& status,
                    MemberVisitor visit) {
  const std::int16_t type = session.ArchiveType;
  const std::uint8_t generation = session.Generation;
  const bool from_directory = session.FromCentralDirectory;
  static_cast<void>(((SessionReads<Format>(type, generation, from_directory)
                          ? (VisitMembers<Format>(session, status, visit), true)
                          : false) ||
                     ...));
}

}  // namespace

// Where a ZIP's directory takes over, the loop of its format goes on from the member the walk
// stands on.
void ForEachMember(ArchiveSession& session, std::int16_t& status, MemberVisitor visit) {
  if (!MayStep(session, status)) return;
  VisitMembersIn(Formats{}, session, status, visit);
  if (status == kOnDirectoryMember) {
    status = kOnMember;
    VisitMembersIn(Formats{}, session, status, visit);
  }
}

// Flattened: the steps of all formats are then one function, entered once per member.
[[gnu::flatten]] void ArchiveNext(ArchiveSession& session, std::int16_t& status) {
  if (!MayStep(session, status)) return;
  status = Reported(WithFormat(
      session, [&](auto format) { return WalkToSelectedIn<decltype(format)>(session); },
      [] { return kNoMoreMembers; }));
}

void ArchiveClose(ArchiveSession& session) {
  if (session.ArchiveFile == 0) return;
  support::CloseFile(session.ArchiveFile);
  session.ArchiveFile = 0;
}

}  // namespace archive
