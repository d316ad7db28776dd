#include "lib/disk/atomic_write.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "lib/text/quote_debug.hpp"
#include "lib/fs/file_stat.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/fs/unique_fd.hpp"

namespace tovrin {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAttempts = 65536;
constexpr int kReseedAttempt = 3;

// Temporary names: a per-thread splitmix64 generator; collisions are settled by exclusive creation.
class NameGenerator {
 public:
  NameGenerator() : state_(first_seed()) {}

  // Fresh state from the system's random source; on failure the old state stays.
  void reseed() {
    std::uint64_t seed;
    if (getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) state_ = seed;
  }

  std::string temp_name() {
    std::string name = ".tovrin-";
    for (int i = 0; i < 6; ++i) name += kAlphabet[uniform(kAlphabet.size())];
    name += ".tmp";
    return name;
  }

 private:
  static std::uint64_t first_seed() {
    auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    auto thread = static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    return now ^ (thread * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(getpid()) << 32);
  }

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n): values above the largest multiple of n are drawn again.
  std::size_t uniform(std::size_t n) {
    const std::uint64_t limit = (UINT64_MAX / n) * n;
    for (;;) {
      std::uint64_t r = next();
      if (r < limit) return static_cast<std::size_t>(r % n);
    }
  }

  std::uint64_t state_;
};

thread_local NameGenerator name_generator;

// The system's text followed by " at path " and the quoted path; the kind follows errno.
AppError path_error(int err, const std::string& path) {
  AppError e = app_error_from_io(err);
  e.message = fmt::format("{} at path {}", os_error_text(err), quote_debug(path));
  return e;
}

AppError rename_error(int err) { return AppError::io(fmt::format("原子写落盘失败: {}", os_error_text(err))); }

// The file the new bytes go into, in the opened folder: unnamed (O_TMPFILE) until just before
// the rename where the file system allows it, so that a process killed while writing leaves
// nothing behind; otherwise a named temporary file. Its name, once it has one, is removed
// unless it was renamed into place.
struct TempFile {
  int dir = -1;
  UniqueFd fd;
  std::string name;
  bool renamed = false;
  ~TempFile() {
    if (!name.empty() && !renamed) ::unlinkat(dir, name.c_str(), 0);
  }
};

// Creates the temporary file, unnamed where the file system can. `mode` as for open(2).
std::expected<void, AppError> open_temp(TempFile& tmp, const std::string& folder, mode_t mode) {
  // Any refusal (EOPNOTSUPP, EISDIR or EINVAL where O_TMPFILE is unknown) falls back to a
  // named file, which answers the failure as a named file's.
  if (int fd = ::openat(tmp.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); fd >= 0) {
    tmp.fd = UniqueFd(fd);
    return {};
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt == kReseedAttempt) name_generator.reseed();
    std::string temp_name = name_generator.temp_name();
    int fd = ::openat(tmp.dir, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      tmp.fd = UniqueFd(fd);
      tmp.name = std::move(temp_name);
      return {};
    }
    if (errno == EEXIST) continue;
    return std::unexpected(path_error(errno, join_path(folder, temp_name)));
  }
  return std::unexpected(AppError::io(fmt::format("too many temporary files exist at path {}", quote_debug(folder))));
}

// Gives an unnamed temporary file a fresh name in its folder (for the rename to move).
std::expected<void, AppError> name_temp(TempFile& tmp, const std::string& folder) {
  if (!tmp.name.empty()) return {};
  const std::string self = fmt::format("/proc/self/fd/{}", tmp.fd.get());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt == kReseedAttempt) name_generator.reseed();
    std::string temp_name = name_generator.temp_name();
    int linked = ::linkat(AT_FDCWD, self.c_str(), tmp.dir, temp_name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, AT_EMPTY_PATH names the descriptor itself (where the process may).
    if (linked != 0 && errno == ENOENT) linked = ::linkat(tmp.fd.get(), "", tmp.dir, temp_name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      tmp.name = std::move(temp_name);
      return {};
    }
    if (errno == EEXIST) continue;
    return std::unexpected(path_error(errno, join_path(folder, temp_name)));
  }
  return std::unexpected(AppError::io(fmt::format("too many temporary files exist at path {}", quote_debug(folder))));
}

// Asks the write's check about the entry `entry` of the open folder, opened for reading there;
// answers the stat it was asked with, none for an entry that is gone (which is not asked about).
std::expected<std::optional<FileStat>, AppError> ask_about(int dir, const std::string& entry, const std::string& folder,
                                                           const WriteOptions& options) {
  UniqueFd current(::openat(dir, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!current && errno == ENOENT) return std::nullopt;
  if (!current) return std::unexpected(path_error(errno, join_path(folder, entry)));
  auto st = stat_fd(current.get());
  if (!st) return std::unexpected(app_error_from_io(st.error()));
  if (auto ok = options.check(current.get(), *st); !ok) return std::unexpected(ok.error());
  return *st;
}

// The target as the check saw it: the same file, not written since.
bool unchanged_since(const std::expected<FileStat, int>& now, const FileStat& seen) {
  return now && now->same_file(seen) && now->size == seen.size && now->mtime_ms == seen.mtime_ms;
}

// Moves the temporary file over `name`. When `seen` is given (the target the check passed), the
// two names are swapped where the file system can, so the file displaced is exactly the one
// that was at the target at that instant: unless it is the one seen, unchanged, it is asked
// about again, and swapped back when the check refuses it. Where names cannot be swapped, the
// target is looked at once more just before a plain rename.
std::expected<void, AppError> move_into_place(TempFile& tmp, const std::string& name, const std::string& folder,
                                              const std::optional<FileStat>& seen, const WriteOptions& options) {
  if (seen) {
    if (::renameat2(tmp.dir, tmp.name.c_str(), tmp.dir, name.c_str(), RENAME_EXCHANGE) == 0) {
      // The displaced file now has the temporary name, and goes as the rename would remove it.
      auto displaced = [&] {
        // Held open while its name goes, so that freeing its blocks waits for the close.
        UniqueFd old(::openat(tmp.dir, tmp.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        ::unlinkat(tmp.dir, tmp.name.c_str(), 0);
        tmp.name.clear();
        return std::expected<void, AppError>{};
      };
      if (unchanged_since(stat_at(tmp.dir, tmp.name, Links::Keep), *seen)) return displaced();
      auto asked = ask_about(tmp.dir, tmp.name, folder, options);
      if (asked) return displaced();
      // What took the target's place goes back there; only if that fails does it keep the
      // temporary name (never removed: it is someone else's file).
      if (::renameat2(tmp.dir, tmp.name.c_str(), tmp.dir, name.c_str(), RENAME_EXCHANGE) != 0) tmp.name.clear();
      return std::unexpected(asked.error());
    }
    if (errno != EINVAL && errno != ENOENT && errno != ENOSYS) return std::unexpected(rename_error(errno));
    if (!unchanged_since(stat_at(tmp.dir, name, Links::Keep), *seen))
      if (auto asked = ask_about(tmp.dir, name, folder, options); !asked) return std::unexpected(asked.error());
  }
  if (::renameat(tmp.dir, tmp.name.c_str(), tmp.dir, name.c_str()) != 0) return std::unexpected(rename_error(errno));
  tmp.renamed = true;
  return {};
}

// Owner and group of the replaced file, as far as the process may give them.
void keep_owner(int fd, const FileStat& old) {
  if (old.uid == ::geteuid() && old.gid == ::getegid()) return;
  if (::fchown(fd, old.uid, old.gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.gid);
}

// Writes `bytes` as the entry `name` of the open folder `dir`. `folder` is the folder's path
// for messages, `shown` the target as the caller named it (for the denial).
std::expected<FileStat, AppError> replace_entry(int dir, const std::string& name, const std::string& folder,
                                            const std::string& shown, std::string_view bytes, const WriteOptions& options,
                                            bool replace_link) {
  auto existing = stat_at(dir, name, Links::Keep);
  if (!existing && existing.error() != ENOENT) return std::unexpected(path_error(existing.error(), join_path(folder, name)));
  if (existing && existing->is_link() && !replace_link) return std::unexpected(path_denied(shown));
  // A link that is replaced is no file of ours to keep anything of.
  const bool exists = existing.has_value() && !existing->is_link();
  if (exists && existing->is_dir()) return std::unexpected(rename_error(EISDIR));
  if (exists && !existing->is_regular())
    return std::unexpected(AppError::io(fmt::format("原子写落盘失败: 目标不是普通文件（设备、管道或套接字）: {}", shown)));

  TempFile tmp;
  tmp.dir = dir;
  // Private while it is written; an existing target's bits are applied before the rename.
  if (auto opened = open_temp(tmp, folder, exists || options.mode ? 0600 : 0666); !opened)
    return std::unexpected(opened.error());

  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(tmp.fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(path_error(errno, tmp.name.empty() ? folder : join_path(folder, tmp.name)));
    }
    done += static_cast<std::size_t>(n);
  }

  if (exists) {
    if ((existing->mode & S_IWUSR) == 0 || (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
      return std::unexpected(rename_error(EACCES));
    keep_owner(tmp.fd.get(), *existing);
  }
  // Only the permission bits: set-user-ID, set-group-ID and sticky never carry over.
  if (options.mode || exists)
    if (::fchmod(tmp.fd.get(), (options.mode ? *options.mode : existing->mode) & 0777) != 0) return std::unexpected(rename_error(errno));
  if (::fsync(tmp.fd.get()) != 0) return std::unexpected(app_error_from_io(errno));
  // The rename keeps size and modification time: the written file answers for the target.
  auto written = stat_fd(tmp.fd.get());
  if (!written) return std::unexpected(app_error_from_io(written.error()));
  std::optional<FileStat> seen;
  if (options.check) {
    auto asked = ask_about(dir, name, folder, options);
    if (!asked) return std::unexpected(asked.error());
    seen = *asked;
  }
  // The file the rename replaces stays open until the write returns: freeing its blocks (some
  // milliseconds for a large file) then comes after the rename, not between naming the new
  // file and the rename, where a killed writer would leave the name behind.
  UniqueFd replaced(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (auto named = name_temp(tmp, folder); !named) return std::unexpected(named.error());
  if (auto moved = move_into_place(tmp, name, folder, seen, options); !moved) return std::unexpected(moved.error());
  ::fsync(dir);  // the rename is done; a failed folder sync cannot undo it
  return *written;
}

// The missing folders of a path, made one at a time from the deepest existing one. Each made
// folder is remembered by its open parent, so that `undo` removes exactly those (when still
// empty), never a folder that was there before or a link put in place of one.
class MadeFolders {
 public:
  // The errno of the first folder that could not be made or opened.
  std::expected<void, int> make(const std::string& folder) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < folder.size();) {
      std::size_t end = folder.find('/', at);
      if (end == std::string::npos) end = folder.size();
      if (end > at) parts.push_back(folder.substr(at, end - at));
      at = end + 1;
    }
    const std::string base = folder.starts_with('/') ? "/" : ".";
    auto prefix = [&](std::size_t n) {
      std::string p = base;
      for (std::size_t i = 0; i < n; ++i) p = p == "/" ? "/" + parts[i] : p + "/" + parts[i];
      return p;
    };
    std::size_t existing = parts.size();
    while (existing > 0) {
      auto st = stat_path(prefix(existing));
      if (st && st->is_dir()) break;
      --existing;
    }
    if (existing == parts.size()) return {};
    UniqueFd dir(::open(prefix(existing).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(errno);
    for (std::size_t i = existing; i < parts.size(); ++i) {
      const std::string& name = parts[i];
      bool made = ::mkdirat(dir.get(), name.c_str(), 0777) == 0;
      if (!made && errno != EEXIST) return std::unexpected(errno);
      UniqueFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (made ? O_NOFOLLOW : 0)));
      if (!next) return std::unexpected(errno);
      if (made) made_.push_back({UniqueFd(::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0)), name});
      dir = std::move(next);
    }
    return {};
  }

  // Removes the folders made here, deepest first; a folder that is no longer empty stays.
  void undo() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (it->first) (void)::unlinkat(it->first.get(), it->second.c_str(), AT_REMOVEDIR);
    made_.clear();
  }

 private:
  std::vector<std::pair<UniqueFd, std::string>> made_;
};

// Writes `target` (in `folder`, which exists) as `name`; a link is written through, so the link
// stays and its target changes.
std::expected<FileStat, AppError> write_through_links(const std::string& target, std::string folder,
                                                      std::optional<std::string> name, std::string_view bytes,
                                                      const WriteOptions& options) {
  const bool replace_link = options.at_link == AtLink::Replace;
  if (auto st = stat_path(target, Links::Keep); st && st->is_link() && !replace_link) {
    if (std::optional<std::string> real = canonicalize(target)) {
      folder = parent_of(*real).value_or("/");
      name = last_name(*real);
      if (!name) return std::unexpected(AppError::invalid_arg(fmt::format("路径没有父目录: {}", target)));
    }
  }
  if (folder.empty() || folder.front() != '/') {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::unexpected(app_error_from_io(ec));
    folder = folder.empty() ? cwd.string() : join_path(cwd.string(), folder);
  }
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::unexpected(path_error(errno, folder));
  return replace_entry(dir.get(), *name, folder, target, bytes, options, replace_link);
}

}  // namespace

std::expected<FileStat, AppError> write_atomic(const AllowedPath& target, std::string_view bytes,
                                               const WriteOptions& options) {
  auto parent = target.open_parent();
  if (!parent) {
    if (parent.error() == EINVAL) return std::unexpected(AppError::invalid_arg(fmt::format("路径没有父目录: {}", target.given())));
    return std::unexpected(target.error(parent.error()));
  }
  std::string folder = parent_of(target.canonical()).value_or("/");
  return replace_entry(parent->dir.get(), parent->name, folder.empty() ? "/" : folder, target.given(), bytes, options,
                       false);
}

std::expected<FileStat, AppError> write_atomic(const std::string& target, std::string_view bytes,
                                               const WriteOptions& options) {
  if (auto ok = refuse_nul(target); !ok) return std::unexpected(ok.error());
  std::optional<std::string> parent = parent_of(target);
  std::optional<std::string> name = last_name(target);
  if (!parent || !name) return std::unexpected(AppError::invalid_arg(fmt::format("路径没有父目录: {}", target)));
  // Folders made for this write are removed again when the write fails.
  MadeFolders made;
  if (!parent->empty()) {
    if (auto ok = made.make(*parent); !ok) {
      made.undo();
      return std::unexpected(app_error_from_io(ok.error()));
    }
  }
  auto written = write_through_links(target, *parent, *name, bytes, options);
  if (!written) made.undo();
  return written;
}

std::expected<std::string, AppError> write_export_file(const std::string& target, std::string_view bytes) {
  if (auto written = write_atomic(target, bytes, {.at_link = AtLink::Replace}); !written)
    return std::unexpected(written.error());
  return target;
}

}  // namespace tovrin
