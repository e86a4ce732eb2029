// The owner and write test of PATH directories, programs and the temporary directory, and the
// walk from the root that applies it to every directory on the way.
#include "support/posix/processes/trust.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "support/posix/system_calls.h"

namespace support::posix {

namespace {

// Counted over the whole walk, not per name, so links that lead back to each other end in ELOOP.
constexpr int kMostLinks = 40;
// With O_PATH, O_NOFOLLOW opens a link itself instead of failing, which lets the walk read its
// target and test the directories there.
constexpr int kStepFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// A directory reached on the way, and its path as reached, for messages.
struct Step {
  Descriptor fd;
  std::string path;
};

// Empty names are dropped: "/a//b/" gives "a" and "b".
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> components;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) components.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return components;
}

Step Root() { return {Descriptor(System().Open("/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0)), "/"}; }

TrustedWay Stopped(int error) {
  TrustedWay way;
  way.error = error;
  return way;
}

}  // namespace

std::string Distrust(const struct stat& status) {
  if (status.st_uid != 0 && status.st_uid != System().GetEUid()) {
    return "it belongs to another user";
  }
  // In a sticky directory others cannot rename or remove entries they do not own, so mode 1777
  // passes; on a file the bit excuses nothing.
  const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) {
    return "users other than its owner may write to it";
  }
  return {};
}

// Links are resolved here, not by the kernel, so that directories reached through them are tested
// too. A path without a leading slash is also walked from the root.
TrustedWay FollowTrusted(std::string_view path) {
  std::vector<Step> way;
  way.push_back(Root());
  std::vector<std::string> rest = Components(path);
  std::reverse(rest.begin(), rest.end());  // the next name last
  int links = 0;
  struct stat status;
  while (true) {
    // Refers into `way`: not to be used once that is popped, cleared or added to.
    Step& here = way.back();
    if (here.fd.get() < 0 || System().FStat(here.fd.get(), &status) != 0) return Stopped(errno);
    if (std::string why = Distrust(status); !why.empty()) {
      TrustedWay distrusted;
      distrusted.distrust = rest.empty() ? why : here.path + ": " + why;
      return distrusted;
    }
    if (rest.empty()) return {std::move(here.fd), {}, 0};  // a directory
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // Back to the directory already held open; at the root it stays there.
      if (way.size() > 1) way.pop_back();
      continue;
    }
    Descriptor next(System().OpenAt(here.fd.get(), name.c_str(), kStepFlags, 0));
    if (next.get() < 0 || System().FStat(next.get(), &status) != 0) return Stopped(errno);
    const std::string next_path = (here.path == "/" ? "" : here.path) + "/" + name;
    if (S_ISLNK(status.st_mode)) {
      char target[4096];
      // The empty name reads the link held by `next`, even if its name has since been replaced. A
      // full buffer may mean a cut target, so it is refused.
      const ssize_t length = System().ReadLinkAt(next.get(), "", target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) == sizeof target ||
          ++links > kMostLinks) {
        return Stopped(length < 0 ? errno : ELOOP);
      }
      const std::string_view text(target, static_cast<std::size_t>(length));
      if (text.starts_with('/')) {
        // A relative target goes on from the directory holding the link.
        way.clear();
        way.push_back(Root());
      }
      std::vector<std::string> hop = Components(text);
      // With "c", "b" left and a target "x/y", `rest` becomes "c", "b", "y", "x": the target's
      // names come first.
      rest.insert(rest.end(), hop.rbegin(), hop.rend());
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      way.push_back({std::move(next), next_path});
      continue;
    }
    if (!rest.empty()) return Stopped(ENOTDIR);
    return {std::move(next), {}, 0};
  }
}

}  // namespace support::posix
