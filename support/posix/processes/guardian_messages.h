// The messages between a run and its guardian over their socket: a frame is a length, a kind
// and fields; a descriptor may travel with a frame. Included by support/posix/processes/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support::posix {

// A request names what it carries and what the reply to it carries; some have none.
enum class MessageKind : std::uint8_t {
  kWatchDirectory = 1,  // path and name, the directory it is made in passed along; no reply
  kReleaseDirectory,    // path, no reply
  kRemoveDirectory,     // path → nothing
  kRun,                 // the child's plan, its standard output passed along → how it ended
  kStop,                // no reply: an end signal, the running child is to be ended now
  kDone,                // the reply to a request that was carried out, with its results
  kFailed,              // the reply to one that failed: error number, place, detail
  kChildErrors,         // no reply: the next child's standard error passed along
};

// A frame being built.
class MessageWriter {
 public:
  explicit MessageWriter(MessageKind kind);

  MessageWriter& Number(std::int64_t value);
  MessageWriter& Text(std::string_view text);
  MessageWriter& Texts(const std::vector<std::string>& texts);

  // The frame as sent: the length of what follows, then the kind and the fields.
  const std::string& Frame();

 private:
  std::string bytes_;
};

// The fields of a received message, in the order they were written; a field past the end reads
// as 0 or empty and marks the message as short.
class MessageReader {
 public:
  explicit MessageReader(std::string_view payload) : rest_(payload) {}

  MessageKind Kind();
  std::int64_t Number();
  std::string Text();
  std::vector<std::string> Texts();
  bool Short() const { return short_; }

 private:
  bool Take(std::size_t count, std::string_view& taken);

  std::string_view rest_;
  bool short_ = false;
};

// The most descriptors one frame carries.
inline constexpr std::size_t kMostPassed = 4;

// Descriptors received with a message, closed when it goes out of scope unless taken.
class PassedDescriptors {
 public:
  PassedDescriptors() = default;
  ~PassedDescriptors() { CloseAll(); }
  PassedDescriptors(const PassedDescriptors&) = delete;
  PassedDescriptors& operator=(const PassedDescriptors&) = delete;

  // The next one in the order sent, -1 when none is left; it stays this object's to close.
  int Next();
  // The next one, which the caller is to close.
  int Take();
  void Add(int fd) { fds_.push_back(fd); }
  void CloseAll();

 private:
  std::vector<int> fds_;
  std::size_t next_ = 0;
};

// Sends the whole frame, with `fds` (at most kMostPassed) passed along with its first byte.
// False once the other end is gone.
bool SendFrame(int socket, std::string_view frame, std::span<const int> fds = {});

// Receives one message into `payload`, the descriptors that came with it into `fds`. False at
// the end of the stream or on an error.
bool ReceiveMessage(int socket, std::string& payload, PassedDescriptors& fds);

}  // namespace support::posix
