// Frames over a stream socket: a 4-byte length, then the kind and the fields; numbers are 8
// bytes and texts a 4-byte length and their bytes, in the host's order (both ends are one
// program on one machine).
#include "support/posix/processes/guardian_messages.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "support/posix/system_calls.h"

namespace support::posix {

namespace {

// The prefix counts what follows it and not itself: a frame holding only a kind is 5 bytes long
// and its prefix says 1.
constexpr std::size_t kLengthBytes = 4;
// A frame longer than this is not one of ours.
constexpr std::uint32_t kLongestFrame = 64 * 1024 * 1024;

// The width on the wire is that of the argument's type, so callers cast to the exact type the
// reader takes back.
template <typename Value>
void Append(std::string& bytes, Value value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.append(raw, sizeof value);
}

// The kernel has already opened these descriptors in this process, so they are recorded as soon as
// they arrive: if the rest of the message fails, CloseAll can still reach them.
void KeepDescriptors(msghdr& header, PassedDescriptors& fds) {
  for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr; part = CMSG_NXTHDR(&header, part)) {
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len includes the header; without it, two descriptors leave 8 bytes, so count is 2.
    const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(part) + i * sizeof(int), sizeof received);
      fds.Add(received);
    }
  }
}

// Reads exactly `count` bytes into `into`, keeping the descriptors that come with them.
bool ReceiveExactly(int socket, char* into, std::size_t count, PassedDescriptors& fds) {
  while (count > 0) {
    iovec part = {into, count};
    // Made anew on each pass, since recvmsg overwrites the header's control length with what it
    // received.
    alignas(cmsghdr) char control[CMSG_SPACE(kMostPassed * sizeof(int))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // Close-on-exec is set on arrival, which leaves no moment when an exec could carry the
    // descriptors along.
    const ssize_t got = System().RecvMsg(socket, &header, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the other end has closed; in the middle of a frame that is a failure too.
    if (got <= 0) return false;
    KeepDescriptors(header, fds);
    into += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

// Holds the prefix's place with zeros until Frame knows the length.
MessageWriter::MessageWriter(MessageKind kind) : bytes_(kLengthBytes, '\0') {
  bytes_.push_back(static_cast<char>(kind));
}

MessageWriter& MessageWriter::Number(std::int64_t value) {
  Append(bytes_, value);
  return *this;
}

MessageWriter& MessageWriter::Text(std::string_view text) {
  Append(bytes_, static_cast<std::uint32_t>(text.size()));
  bytes_.append(text);
  return *this;
}

MessageWriter& MessageWriter::Texts(const std::vector<std::string>& texts) {
  Number(static_cast<std::int64_t>(texts.size()));
  for (const std::string& text : texts) Text(text);
  return *this;
}

const std::string& MessageWriter::Frame() {
  const auto length = static_cast<std::uint32_t>(bytes_.size() - kLengthBytes);
  std::memcpy(bytes_.data(), &length, sizeof length);
  return bytes_;
}

// A field that runs past the end drops the rest as well, so later numbers read as 0 and texts as
// empty instead of starting in the middle of a broken field.
bool MessageReader::Take(std::size_t count, std::string_view& taken) {
  if (rest_.size() < count) {
    short_ = true;
    rest_ = {};
    return false;
  }
  taken = rest_.substr(0, count);
  rest_.remove_prefix(count);
  return true;
}

MessageKind MessageReader::Kind() {
  std::string_view byte;
  return Take(1, byte) ? static_cast<MessageKind>(byte[0]) : MessageKind{};
}

std::int64_t MessageReader::Number() {
  std::string_view raw;
  std::int64_t value = 0;
  if (Take(sizeof value, raw)) std::memcpy(&value, raw.data(), sizeof value);
  return value;
}

std::string MessageReader::Text() {
  std::string_view raw;
  std::uint32_t length = 0;
  if (!Take(sizeof length, raw)) return {};
  std::memcpy(&length, raw.data(), sizeof length);
  return Take(length, raw) ? std::string(raw) : std::string();
}

std::vector<std::string> MessageReader::Texts() {
  std::vector<std::string> texts;
  const std::int64_t count = Number();
  // Stopping at the first short read keeps a count larger than the payload from adding empty texts
  // without end; a negative count gives none.
  for (std::int64_t i = 0; i < count && !short_; ++i) texts.push_back(Text());
  return texts;
}

// Lends the descriptor: it stays in the list, and CloseAll will close it.
int PassedDescriptors::Next() { return next_ < fds_.size() ? fds_[next_++] : -1; }

// Hands the descriptor over: its slot becomes -1, which CloseAll passes over, so closing it is now
// up to the caller. It shares its position with Next.
int PassedDescriptors::Take() {
  if (next_ >= fds_.size()) return -1;
  return std::exchange(fds_[next_++], -1);
}

void PassedDescriptors::CloseAll() {
  for (const int fd : fds_) {
    if (fd >= 0) System().Close(fd);
  }
  fds_.clear();
  next_ = 0;
}

bool SendFrame(int socket, std::string_view frame, std::span<const int> fds) {
  alignas(cmsghdr) char control[CMSG_SPACE(kMostPassed * sizeof(int))] = {};
  // Refused before a byte is sent, so the stream still stands at the start of a frame.
  if (fds.size() > kMostPassed) return false;
  while (!frame.empty()) {
    iovec part = {const_cast<char*>(frame.data()), frame.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (!fds.empty()) {
      header.msg_control = control;
      header.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
      cmsghdr* rights = CMSG_FIRSTHDR(&header);
      rights->cmsg_level = SOL_SOCKET;
      rights->cmsg_type = SCM_RIGHTS;
      rights->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
      std::memcpy(CMSG_DATA(rights), fds.data(), fds.size() * sizeof(int));
    }
    // With the other end closed this fails with EPIPE instead of raising SIGPIPE.
    const ssize_t put = System().SendMsg(socket, &header, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    fds = {};  // they went with the first byte
    // A send may take only part: of 100 bytes with 60 taken, the next pass sends the last 40,
    // without descriptors.
    frame.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Descriptors left from the message before are closed first, so one needed longer must have been
// taken out with Take. After false the stream may stand inside a frame, and no later frame can be
// found in it.
bool ReceiveMessage(int socket, std::string& payload, PassedDescriptors& fds) {
  fds.CloseAll();
  std::uint32_t length = 0;
  char raw[kLengthBytes];
  bool received = ReceiveExactly(socket, raw, sizeof raw, fds);
  if (received) {
    std::memcpy(&length, raw, sizeof length);
    // Checked before the resize, so a wrong length cannot ask for up to 4 GiB of memory.
    received = length <= kLongestFrame;
  }
  if (received) {
    payload.resize(length);
    received = ReceiveExactly(socket, payload.data(), length, fds);
  }
  if (!received) fds.CloseAll();
  return received;
}

}  // namespace support::posix
