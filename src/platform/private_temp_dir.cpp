/*
 * Creates private temporary folders, removes them with their owner object, and sweeps up those
 * left by dead processes. The two halves are tied by the folder name: create() writes the process
 * id into it and owner_pid() reads it back, so the pattern must change in both places together.
 */
#include "platform/private_temp_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

namespace tovrin::platform {
namespace {

// The process id in `name` = prefix + pid + "-" + six characters, when it has that form.
std::optional<pid_t> owner_pid(std::string_view name, std::string_view prefix) {
  // With the prefix "tovrin-pdf-", the name "tovrin-pdf-4242-aB3xY9" gives 4242;
  // "tovrin-pdf-42x-aB3xY9" gives none, since the digits must reach right up to the dash.
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || rest.size() - dash - 1 != 6) return std::nullopt;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
  if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

// Signal 0 only tests for existence. EPERM means the process lives under another user, so only
// ESRCH counts as gone.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::size_t sweep_stale_private_dirs(const std::string& root, const std::array<std::string_view, 2>& prefixes) {
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return 0;
  // Names are collected first and removed after the scan, so the directory does not change while
  // readdir walks it.
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    for (std::string_view prefix : prefixes) {
      std::optional<pid_t> pid = owner_pid(name, prefix);
      if (!pid || *pid == ::getpid() || !process_gone(*pid)) continue;
      struct stat st{};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
          st.st_uid == ::geteuid())
        stale.emplace_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(root) / name, ec);  // links inside are removed, not followed
  }
  return stale.size();
}

std::expected<PrivateTempDir, int> PrivateTempDir::create(std::string_view prefix) {
  std::string pattern = std::string(g_get_tmp_dir()) + "/" + std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return std::unexpected(errno);
  return PrivateTempDir(std::string(buffer.data()));
}

PrivateTempDir& PrivateTempDir::operator=(PrivateTempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    // Emptied so that the moved-from object's destructor does not remove the folder that now
    // belongs to this one.
    other.path_.clear();
  }
  return *this;
}

void PrivateTempDir::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace tovrin::platform
