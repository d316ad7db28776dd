/*
 * Sums the file sizes of one folder while listing it, then, when the sum is over the limit,
 * deletes by age until it fits; no failure reaches the caller.
 */
#include "lib/disk/prune_oldest.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tovrin {

void prune_oldest_files(const std::string& dir, std::uint64_t limit) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  struct Item {
    std::string name;
    std::uint64_t size;
    std::int64_t mtime_ns;
  };
  std::vector<Item> items;
  std::uint64_t total = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;
    items.push_back({std::string(name), static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
    total += static_cast<std::uint64_t>(st.st_size);
  }
  if (total > limit) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.mtime_ns < b.mtime_ns; });
    for (const Item& item : items) {
      if (total <= limit) break;
      // Only a successful unlink lowers the total, so a file that cannot be deleted makes the loop
      // go on to newer ones. With sizes 5, 4 and 3 and a limit of 8, the total of 12 drops to 7
      // after the first deletion and the loop ends.
      if (::unlinkat(::dirfd(d), item.name.c_str(), 0) == 0) total -= item.size;
    }
  }
  ::closedir(d);
}

}  // namespace tovrin
