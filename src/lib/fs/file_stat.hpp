#pragma once
// The host's one stat: kind, size, modification time, owner and identity of a file.
#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <string>

namespace tovrin {

struct FileStat {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ms = 0;  // milliseconds since 1970; 0 when earlier

  bool is_regular() const { return S_ISREG(mode); }
  bool is_dir() const { return S_ISDIR(mode); }
  bool is_link() const { return S_ISLNK(mode); }
  bool same_file(const FileStat& other) const { return dev == other.dev && ino == other.ino; }
};

enum class Links { Follow, Keep };

// The failures are errno values.
std::expected<FileStat, int> stat_fd(int fd);
std::expected<FileStat, int> stat_path(const std::string& path, Links links = Links::Follow);
// `name` relative to the open folder `dir`.
std::expected<FileStat, int> stat_at(int dir, const std::string& name, Links links);

}  // namespace tovrin
