/*
 * Replaces a file by way of a temporary one. write_atomic settles the real destination, creates a
 * randomly named file in that destination's folder, fills it, applies the old permission bits,
 * syncs it and renames it into place. The checks and the file sync come before the rename, so a
 * failure there leaves the destination's content as it was, and TempFile removes the unfinished
 * file on an early return.
 */
#include "lib/atomic_write.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "lib/dispatch.hpp"
#include "lib/path_auth.hpp"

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
    // Clock, thread and process id are mixed so that threads or processes starting together are
    // likely to draw different names; a clash merely costs another attempt.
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
    // For the 62 characters of kAlphabet, UINT64_MAX leaves a remainder of 15, so limit is
    // UINT64_MAX - 15 and the top 16 values are drawn again. Without this the first 16 characters
    // would come up slightly more often.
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

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The temporary file; deleted by path and then closed unless it was renamed into place.
struct TempFile {
  int fd = -1;
  std::string path;
  bool renamed = false;
  ~TempFile() {
    // A negative fd means no file was created, so there is nothing to remove.
    if (fd < 0) return;
    if (!renamed) ::unlink(path.c_str());
    ::close(fd);
  }
};

bool lacks_write_permission(const std::string& path, const struct stat& st) {
  // A rename needs write permission on the folder, not on the file, so without this check a
  // read-only target would be replaced. The owner bit is tested by itself because faccessat can
  // grant root access whatever the bits say.
  if ((st.st_mode & S_IWUSR) == 0) return true;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

void sync_folder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);  // the rename is done; a failed folder sync cannot undo it
  ::close(dir);
}

}  // namespace

std::expected<void, AppError> write_atomic(const std::string& target, std::string_view bytes) {
  std::optional<std::string> parent = parent_of(target);
  if (!parent) return std::unexpected(AppError::invalid_arg(fmt::format("路径没有父目录: {}", target)));
  if (!parent->empty()) {
    std::error_code ec;
    std::filesystem::create_directories(*parent, ec);
    if (ec) return std::unexpected(app_error_from_io(ec));
  }

  // A link is written through, so the link stays and its (authorised) target changes.
  std::string destination = target;
  std::string folder = *parent;
  struct stat link_st{};
  // A rename onto a link would replace the link itself, so the destination becomes the path it
  // resolves to. The folder changes with it, because a rename cannot cross file systems.
  if (::lstat(target.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
    if (std::optional<std::string> real = canonicalize(target)) {
      destination = *real;
      folder = *parent_of(destination);
    }
  }
  // Makes the folder absolute: with a current directory of "/w", "out" becomes "/w/out" and an
  // empty folder becomes "/w".
  if (folder.empty() || folder.front() != '/') {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::unexpected(app_error_from_io(ec));
    folder = folder.empty() ? cwd.string() : join(cwd.string(), folder);
  }

  struct stat target_st{};
  const bool exists = ::stat(destination.c_str(), &target_st) == 0;

  TempFile tmp;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Three names in a row were taken, so the generator may be repeating another one's sequence;
    // fresh random state leaves it.
    if (attempt == kReseedAttempt) name_generator.reseed();
    std::string path = join(folder, name_generator.temp_name());
    // Private while it is written; an existing target's bits are applied before the rename.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd >= 0) {
      tmp.fd = fd;
      tmp.path = std::move(path);
      break;
    }
    if (errno == EEXIST) continue;
    return std::unexpected(path_error(errno, path));
  }
  if (tmp.fd < 0)
    return std::unexpected(
        AppError::io(fmt::format("too many temporary files exist at path {}", quote_debug(folder))));

  // One write may take fewer bytes than asked, so the loop goes on from done; a call interrupted
  // by a signal is repeated.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(tmp.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(path_error(errno, tmp.path));
    }
    done += static_cast<std::size_t>(n);
  }

  if (exists) {
    if (lacks_write_permission(destination, target_st)) return std::unexpected(rename_error(EACCES));
    // Unlike the mode given to open, this one is not narrowed by the umask. The mask 0777 leaves
    // out the set-user-ID, set-group-ID and sticky bits.
    if (::fchmod(tmp.fd, target_st.st_mode & 0777) != 0) return std::unexpected(rename_error(errno));
  }
  // Syncing before the rename keeps a crash from leaving the destination's name on bytes that
  // never reached the disk.
  if (::fsync(tmp.fd) != 0) return std::unexpected(app_error_from_io(errno));
  if (::rename(tmp.path.c_str(), destination.c_str()) != 0) return std::unexpected(rename_error(errno));
  // The temporary name no longer exists, so the destructor must not unlink it.
  tmp.renamed = true;
  sync_folder(folder);
  return {};
}

std::expected<std::string, AppError> write_export_file(const std::string& target, std::string_view bytes) {
  if (auto written = write_atomic(target, bytes); !written) return std::unexpected(written.error());
  return target;
}

}  // namespace tovrin
