// Links followed by hand, a component at a time through O_PATH descriptors that never follow a
// link themselves: the link judged is the link followed, and the node reached is the one opened.
#include "support/posix/files/followed_links.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/posix/descriptor.h"
#include "support/posix/retry.h"
#include "support/posix/system_calls.h"

namespace support::posix {

namespace {

// The kernel's own bound on the links of one lookup.
constexpr int kMostLinks = 40;
constexpr int kNodeFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Pushes the components of `path` onto `pending`, the first on top; "" and "." change nothing.
void PushComponents(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> components;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view component = path.substr(at, end - at);
    if (!component.empty() && component != ".") components.emplace_back(component);
    at = end + 1;
  }
  pending.insert(pending.end(), components.rbegin(), components.rend());
}

std::string Joined(const std::string& where, std::string_view name) {
  if (where.empty()) return std::string(name);
  return where.back() == '/' ? where + std::string(name) : where + "/" + std::string(name);
}

// The parent of `where`, which holds no link, so its text says where ".." leads.
std::string Parent(const std::string& where) {
  if (where.empty() || where == ".." || where.ends_with("/..")) return Joined(where, "..");
  const std::size_t slash = where.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : where.substr(0, slash);
}

// `where` with the components still pending after it, as the name gave them.
std::string WithPending(std::string where, const std::vector<std::string>& pending) {
  for (auto component = pending.rbegin(); component != pending.rend(); ++component) {
    where = Joined(where, *component);
  }
  return where;
}

// The links of /proc name kernel objects (a descriptor's pipe, a process's directories) rather
// than paths: only the kernel can follow them.
bool InProc(const std::string& where) { return where == "/proc" || where.starts_with("/proc/"); }

// fs.protected_symlinks: in a sticky directory that others may write anyone may plant a link (as
// in /tmp), so one there is followed only when it belongs to the running user or to the
// directory's owner.
bool MayFollow(const struct stat& link, const struct stat& directory) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((directory.st_mode & kShared) != kShared) return true;
  return link.st_uid == System().GetEUid() || link.st_uid == directory.st_uid;
}

}  // namespace

std::optional<std::string> KernelName(int fd) {
  std::string name(PATH_MAX, '\0');
  const ssize_t length = System().ReadLink(ProcPath(fd).c_str(), name.data(), name.size());
  if (length <= 0 || name.front() != '/') return std::nullopt;
  name.resize(static_cast<std::size_t>(length));
  return name;
}

FollowedName FollowLinks(const std::string& path) {
  FollowedName followed;
  const bool absolute = path.starts_with('/');
  // Where the node reached so far is: a directory while components are pending.
  std::string where = absolute ? "/" : "";
  Descriptor reached(RetryOnInterrupt(
      [&] { return System().Open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0); }));
  std::vector<std::string> pending;
  PushComponents(path, pending);
  int links = 0;
  while (reached.get() >= 0) {
    if (pending.empty()) {
      followed.fd = reached.Release();
      followed.path = where.empty() ? "." : where;
      return followed;
    }
    const std::string name = std::move(pending.back());
    pending.pop_back();
    Descriptor node(RetryOnInterrupt(
        [&] { return System().OpenAt(reached.get(), name.c_str(), kNodeFlags, 0); }));
    struct stat status;
    if (node.get() < 0 && errno == ENOENT) {
      followed.path = WithPending(Joined(where, name), pending);
      return followed;
    }
    if (node.get() < 0 || System().FStat(node.get(), &status) != 0) break;
    if (!S_ISLNK(status.st_mode)) {
      where = name == ".." ? Parent(where) : Joined(where, name);
      reached = std::move(node);
      continue;
    }
    struct stat holder;
    if (System().FStat(reached.get(), &holder) != 0) break;
    if (!MayFollow(status, holder) || ++links > kMostLinks) {
      errno = links > kMostLinks ? ELOOP : EACCES;
      break;
    }
    if (InProc(where)) {
      reached = Descriptor(RetryOnInterrupt(
          [&] { return System().OpenAt(reached.get(), name.c_str(), O_PATH | O_CLOEXEC, 0); }));
      where = KernelName(reached.get()).value_or(Joined(where, name));
      continue;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length =
        System().ReadLink(Joined(where, name).c_str(), target.data(), target.size());
    if (length <= 0) break;
    target.resize(static_cast<std::size_t>(length));
    if (target.starts_with('/')) {
      where = "/";
      reached = Descriptor(RetryOnInterrupt(
          [&] { return System().Open("/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0); }));
    }
    PushComponents(target, pending);
  }
  followed.error = errno != 0 ? errno : EIO;
  return followed;
}

}  // namespace support::posix
