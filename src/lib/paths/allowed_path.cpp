/*
 * Reaches files through a kept folder descriptor plus a relative remainder, so that the kernel
 * resolves only what lies below that folder. A KeptRoot holds the descriptor and, for a root that
 * is a single file, its name; path_to turns a canonical path into an AllowedPath sharing that
 * descriptor. Creating a folder, removing and renaming first open the parent folder and then act
 * on one name in it. Failures travel as errno values until error turns them into an application
 * error.
 */
#include "lib/paths/allowed_path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "lib/paths/path_text.hpp"
#include "lib/text/utf8.hpp"

namespace tovrin {
namespace {

constexpr int kAttempts = 16;  // openat2 answers EAGAIN when a rename raced the lookup

// The folder part of a remainder: "." for a name directly in the base folder.
std::string parent_below(const std::string& below) {
  std::optional<std::string> parent = parent_of(below);
  return parent && !parent->empty() ? *parent : ".";
}

}  // namespace

// The remainder must be relative: RESOLVE_BENEATH refuses absolute paths and climbs above dir with
// EXDEV, and a link on the way gives ELOOP. After 16 interrupted or raced tries it reports EAGAIN.
std::expected<UniqueFd, int> open_beneath(int dir, const std::string& below, int flags, mode_t mode) {
  struct open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    long fd = ::syscall(SYS_openat2, dir, below.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno != EAGAIN && errno != EINTR) return std::unexpected(errno);
  }
  return std::unexpected(EAGAIN);
}

std::optional<KeptRoot> KeptRoot::open(const std::string& canonical) {
  if (canonical.empty() || canonical.front() != '/') return std::nullopt;
  UniqueFd slash(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!slash) return std::nullopt;
  // Made relative for open_beneath: /a/b becomes a/b, and / itself becomes ".".
  const std::string below = canonical == "/" ? "." : canonical.substr(1);
  auto target = open_beneath(slash.get(), below, O_PATH | O_NOFOLLOW);
  if (!target) return std::nullopt;
  auto st = stat_fd(target->get());
  if (!st) return std::nullopt;
  if (st->is_dir()) return KeptRoot{canonical, std::make_shared<const UniqueFd>(std::move(*target)), {}};
  std::optional<std::string> name = last_name(canonical);
  if (!name) return std::nullopt;
  // A file is kept as its parent folder and its name, so a file later put in its place under that
  // name is still reached.
  auto dir = open_beneath(slash.get(), parent_below(below), O_PATH | O_DIRECTORY);
  if (!dir) return std::nullopt;
  return KeptRoot{canonical, std::make_shared<const UniqueFd>(std::move(*dir)), std::move(*name)};
}

// Reopens the root when another folder now stands at its path, as after a delete and recreate.
// When a lookup or the reopening fails, the old descriptor stays in use.
KeptRoot KeptRoot::current() const {
  std::string dir_path = file_name.empty() ? path : parent_of(path).value_or("/");
  auto now = stat_path(dir_path, Links::Keep);
  auto kept = stat_fd(dir->get());
  if (!now || !kept || now->same_file(*kept)) return *this;
  std::optional<KeptRoot> reopened = open(path);
  return reopened ? std::move(*reopened) : *this;
}

// Needs canonical to lie under path, as the cut is by length alone. With root /a, /a/b/c gives b/c
// and /a itself gives "."; a file root /a/f gives f.
AllowedPath KeptRoot::path_to(std::string given, const std::string& canonical) const {
  // The remainder below the kept folder: the canonical path without the root's components.
  std::string rest = canonical.substr(std::min(canonical.size(), path.size()));
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  std::string below = rest.empty() ? (file_name.empty() ? "." : file_name)
                                   : (file_name.empty() ? rest : join_path(file_name, rest));
  return AllowedPath(std::move(given), canonical, dir, std::move(below));
}

AllowedPath::AllowedPath(std::string given, std::string canonical, std::shared_ptr<const UniqueFd> base,
                         std::string below)
    : given_(std::move(given)), canonical_(std::move(canonical)), base_(std::move(base)), below_(std::move(below)) {}

std::expected<UniqueFd, int> AllowedPath::open(int flags, mode_t mode) const {
  return open_beneath(base_fd(), below_, flags, mode);
}

std::expected<FileStat, int> AllowedPath::stat() const {
  // O_PATH asks for no read permission on the file itself, so unreadable files can be inspected
  // too.
  auto fd = open(O_PATH);
  if (!fd) return std::unexpected(fd.error());
  return stat_fd(fd->get());
}

std::expected<std::string, int> AllowedPath::opened_path() const {
  auto fd = open(O_PATH);
  if (!fd) return std::unexpected(fd.error());
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd->get());
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink(link, buf.data(), buf.size());
  // Pipes and sockets read back as names without a leading slash and are refused.
  if (n <= 0 || buf[0] != '/') return std::unexpected(n < 0 ? errno : ENOENT);
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::expected<std::vector<DirEntry>, int> AllowedPath::list() const {
  auto fd = open(O_RDONLY | O_DIRECTORY);
  if (!fd) return std::unexpected(fd.error());
  DIR* dir = ::fdopendir(fd->get());
  if (!dir) return std::unexpected(errno);
  fd->release();  // closedir closes it
  std::vector<DirEntry> entries;
  int err = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    dirent* e = ::readdir(dir);
    if (!e) {
      err = errno;
      break;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    auto st = stat_at(::dirfd(dir), e->d_name, Links::Keep);
    if (!st) continue;  // removed while listing
    entries.push_back({std::string(name), *st});
  }
  ::closedir(dir);
  if (err) return std::unexpected(err);
  return entries;
}

std::expected<OpenedParent, int> AllowedPath::open_parent() const {
  // The base folder has no parent within reach, so it cannot itself be removed or renamed.
  if (below_ == ".") return std::unexpected(EINVAL);
  std::optional<std::string> name = last_name(below_);
  if (!name) return std::unexpected(EINVAL);
  auto dir = open_beneath(base_fd(), parent_below(below_), O_RDONLY | O_DIRECTORY);
  if (!dir) return std::unexpected(dir.error());
  return OpenedParent{std::move(*dir), std::move(*name)};
}

std::expected<void, int> AllowedPath::make_dir(mode_t mode) const {
  auto parent = open_parent();
  if (!parent) return std::unexpected(parent.error());
  if (::mkdirat(parent->dir.get(), parent->name.c_str(), mode) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> AllowedPath::remove() const {
  auto parent = open_parent();
  if (!parent) return std::unexpected(parent.error());
  auto st = stat_at(parent->dir.get(), parent->name, Links::Keep);
  if (!st) return std::unexpected(st.error());
  // Folders must be empty. If the entry changes kind after the stat, unlinkat fails instead of
  // removing the other kind.
  if (::unlinkat(parent->dir.get(), parent->name.c_str(), st->is_dir() ? AT_REMOVEDIR : 0) != 0)
    return std::unexpected(errno);
  return {};
}

std::optional<AllowedPath> AllowedPath::child(std::string_view name) const {
  // A slash or ".." would leave the single level, and a zero byte would cut the name short at
  // c_str(). Whether the child exists is not looked up.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string below = below_ == "." ? std::string(name) : join_path(below_, name);
  return AllowedPath(join_path(given_, to_bridge_name(name)), join_path(canonical_, name), base_, std::move(below));
}

AppError AllowedPath::error(int err) const {
  // The codes open_beneath gives for a link on the way or a path leading out of the base.
  if (err == ELOOP || err == EXDEV) return path_denied(given_);
  return app_error_from_io(err);
}

std::expected<void, int> rename_allowed(const AllowedPath& from, const AllowedPath& to, bool replace) {
  auto a = from.open_parent();
  if (!a) return std::unexpected(a.error());
  auto b = to.open_parent();
  if (!b) return std::unexpected(b.error());
  // Without replace, an existing target fails with EEXIST within the rename itself, so no separate
  // check beforehand is needed.
  unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  if (::renameat2(a->dir.get(), a->name.c_str(), b->dir.get(), b->name.c_str(), flags) != 0)
    return std::unexpected(errno);
  return {};
}

// Same wording as the denial in ensure_allowed.
AppError path_denied(std::string_view given) {
  return AppError::permission_denied(fmt::format("路径未授权（请先打开所在目录或工作区）: {}", given));
}

}  // namespace tovrin
