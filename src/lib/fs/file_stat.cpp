/*
 * Wraps fstat and fstatat so that both give the same record or an errno value; a path lookup is
 * the relative lookup with AT_FDCWD as its folder.
 */
#include "lib/fs/file_stat.hpp"

#include <cerrno>
#include <fcntl.h>

namespace tovrin {
namespace {

FileStat from_stat(const struct stat& st) {
  FileStat out;
  out.mode = st.st_mode;
  out.uid = st.st_uid;
  out.gid = st.st_gid;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds are cut down to whole milliseconds: 2 s and 3,999,999 ns give 2003. Times before
  // 1970 keep the default of 0.
  if (st.st_mtim.tv_sec >= 0)
    out.mtime_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  return out;
}

}  // namespace

std::expected<FileStat, int> stat_fd(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  return from_stat(st);
}

std::expected<FileStat, int> stat_at(int dir, const std::string& name, Links links) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, links == Links::Keep ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    return std::unexpected(errno);
  return from_stat(st);
}

std::expected<FileStat, int> stat_path(const std::string& path, Links links) { return stat_at(AT_FDCWD, path, links); }

}  // namespace tovrin
