#include "platform/trash.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace tovrin::platform {
namespace {

constexpr int kMaxNameTries = 10000;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string os_text(int err) { return std::strerror(err); }

using Fail = std::unexpected<std::string>;

// One trash folder: its files/ and info/ folders opened, and how its records name a path.
struct TrashDir {
  Fd files;
  Fd info;
  std::string topdir;  // empty for the home trash (absolute paths); else paths are relative to it
};

// The current path of an open folder, as the kernel knows it.
std::optional<std::string> fd_path(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink(link, buf, PATH_MAX);
  if (n <= 0 || buf[0] != '/') return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

// A subfolder of `dir` made (mode 0700) when missing and opened without following a link;
// it must be a folder owned by this user.
std::expected<Fd, int> private_subdir(int dir, const char* name) {
  if (::mkdirat(dir, name, 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
  Fd fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return std::unexpected(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (st.st_uid != ::geteuid()) return std::unexpected(EPERM);
  return fd;
}

std::expected<TrashDir, int> open_trash(int root, std::string topdir) {
  auto files = private_subdir(root, "files");
  if (!files) return std::unexpected(files.error());
  auto info = private_subdir(root, "info");
  if (!info) return std::unexpected(info.error());
  return TrashDir{std::move(*files), std::move(*info), std::move(topdir)};
}

// $XDG_DATA_HOME/Trash, made when missing.
std::expected<TrashDir, int> home_trash() {
  const char* data = g_get_user_data_dir();
  if (!data || data[0] != '/') return std::unexpected(ENOENT);
  if (g_mkdir_with_parents(data, 0700) != 0) return std::unexpected(errno);
  Fd base(::open(data, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base.ok()) return std::unexpected(errno);
  auto trash = private_subdir(base.get(), "Trash");
  if (!trash) return std::unexpected(trash.error());
  return open_trash(trash->get(), "");
}

// The mount point of the volume holding `path` (a folder on device `dev`): the highest folder
// on the way up that is still on that device.
std::string top_of_volume(const std::string& path, dev_t dev) {
  std::string top = path;
  while (top != "/") {
    std::size_t slash = top.find_last_of('/');
    std::string up = slash == 0 ? "/" : top.substr(0, slash);
    struct stat st{};
    if (::lstat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    top = std::move(up);
  }
  return top;
}

// The trash of another volume: $topdir/.Trash/$uid when the administrator made a shared .Trash
// (a real folder with the sticky bit), else $topdir/.Trash-$uid.
std::expected<TrashDir, int> volume_trash(const std::string& folder, dev_t dev) {
  std::string topdir = top_of_volume(folder, dev);
  Fd top(::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top.ok()) return std::unexpected(errno);
  struct stat st{};
  if (::fstat(top.get(), &st) != 0) return std::unexpected(errno);
  if (st.st_dev != dev) return std::unexpected(EXDEV);
  const std::string uid = std::to_string(::geteuid());
  struct stat shared{};
  if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX)) {
    Fd dot(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dot.ok())
      if (auto mine = private_subdir(dot.get(), uid.c_str()))
        if (auto trash = open_trash(mine->get(), topdir)) return trash;
  }
  auto own = private_subdir(top.get(), (".Trash-" + uid).c_str());
  if (!own) return std::unexpected(own.error());
  return open_trash(own->get(), topdir);
}

// Percent-encoding of a path for the Path key: bytes outside the unreserved set and "/" as %XX.
std::string escape_path(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (g_ascii_isalnum(c) || std::strchr("/-_.!~*'()", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string trash_info(const std::string& recorded) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + escape_path(recorded) + "\nDeletionDate=" + date + "\n";
}

// The Path value: absolute for the home trash, relative to the volume's top for the others.
std::string recorded_path(const TrashDir& trash, const std::string& original) {
  if (trash.topdir.empty()) return original;
  if (trash.topdir == "/") return original.substr(1);
  if (original.size() > trash.topdir.size() && original.compare(0, trash.topdir.size(), trash.topdir) == 0 &&
      original[trash.topdir.size()] == '/')
    return original.substr(trash.topdir.size() + 1);
  return original;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the content of an info record (after the folder moved while the entry was trashed).
void rewrite_info(int info_dir, const std::string& info_name, const std::string& text) {
  Fd fd(::openat(info_dir, info_name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (fd.ok()) (void)write_all(fd.get(), text);
}

// Names in the trash: the entry's own name, then name.2, name.3 ...
std::string trash_name(const std::string& name, int attempt) {
  return attempt == 1 ? name : name + "." + std::to_string(attempt);
}

// A folder is renamed to another parent only with write permission on itself (its ".." entry
// changes): a read-only folder gets the owner's write bit; nothing inside is changed.
std::optional<mode_t> make_folder_movable(int dir, const std::string& name) {
  Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st{};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || (st.st_mode & S_IWUSR)) return std::nullopt;
  if (::fchmod(fd.get(), (st.st_mode & 07777) | S_IWUSR) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

void restore_mode(int dir, const std::string& name, mode_t mode) {
  Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.ok()) (void)::fchmod(fd.get(), mode);
}

}  // namespace

std::expected<void, std::string> move_to_trash_at(int dir, const std::string& name) {
  struct stat folder_st{}, entry_st{};
  if (::fstat(dir, &folder_st) != 0) return Fail(os_text(errno));
  if (::fstatat(dir, name.c_str(), &entry_st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(os_text(errno));
  std::optional<std::string> folder = fd_path(dir);
  if (!folder) return Fail("the entry's folder has no path");

  auto trash = home_trash();
  struct stat trash_st{};
  if (!trash || ::fstat(trash->files.get(), &trash_st) != 0 || trash_st.st_dev != folder_st.st_dev)
    trash = volume_trash(*folder, folder_st.st_dev);
  if (!trash) return Fail("no trash on this volume: " + os_text(trash.error()));

  auto record = [&](const std::string& at) {
    return trash_info(recorded_path(*trash, at == "/" ? "/" + name : at + "/" + name));
  };
  std::optional<mode_t> old_mode =
      S_ISDIR(entry_st.st_mode) ? make_folder_movable(dir, name) : std::nullopt;
  int err = EEXIST;
  for (int attempt = 1; attempt <= kMaxNameTries && err == EEXIST; ++attempt) {
    const std::string target = trash_name(name, attempt);
    const std::string info_name = target + ".trashinfo";
    // The record comes first and reserves the name (O_EXCL), as the trash's readers expect.
    Fd info(::openat(trash->info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!info.ok()) {
      err = errno;
      continue;
    }
    const std::string text = record(*folder);
    if (!write_all(info.get(), text) || ::fsync(info.get()) != 0) {
      err = errno ? errno : EIO;
      (void)::unlinkat(trash->info.get(), info_name.c_str(), 0);
      break;
    }
    if (::renameat2(dir, name.c_str(), trash->files.get(), target.c_str(), RENAME_NOREPLACE) != 0) {
      err = errno;
      (void)::unlinkat(trash->info.get(), info_name.c_str(), 0);
      continue;
    }
    // The folder may have been moved while this ran: the record names where the entry was.
    std::optional<std::string> now = fd_path(dir);
    if (now && *now != *folder) rewrite_info(trash->info.get(), info_name, record(*now));
    return {};
  }
  if (old_mode) restore_mode(dir, name, *old_mode);
  return Fail(os_text(err));
}

}  // namespace tovrin::platform
