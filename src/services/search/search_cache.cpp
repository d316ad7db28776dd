/*
 * Returns an office document's text, from disk when the stored header still fits the document,
 * else by extracting and storing it. extract_office_text drives the work: it derives the cache
 * file's name from the path, then gathers the document's time, size and a hash of its first bytes.
 * read_valid_cache compares these with the stored first line; on a mismatch the text is extracted
 * through the same descriptor and write_cache puts the new file in place. Threads share two
 * atomics, one for the pruning and one for temporary names. A failed cache write is logged and the
 * text is still returned.
 */
#include "services/search/search_cache.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/disk/prune_oldest.hpp"
#include "lib/disk/regular_file.hpp"
#include "lib/error/app_error.hpp"
#include "lib/text/utf8.hpp"
#include "services/files/file_kinds.hpp"
#include "services/search/office_text.hpp"
#include "services/search/siphash.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

// Effectively part of the cache format: another value changes the hash of longer documents, so
// their cache files stop matching.
constexpr std::size_t kHeadBytes = 8192;
// A document's text is at most 16 MiB (the extraction stops there); its first line is short.
constexpr std::size_t kCacheFileLimit = 16 * 1024 * 1024 + 4096;

std::atomic<bool> g_pruned{false};
// Together with the process id this gives each write its own temporary name, so threads storing
// the same document do not collide.
std::atomic<std::uint64_t> g_temp_counter{0};

void log_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// pread takes its own offset and leaves the descriptor's position alone, so the extraction that
// follows on it is undisturbed. Short reads are gathered until the buffer is full, the file ends
// or an error occurs.
std::uint64_t head_hash(int fd) {
  char head[kHeadBytes];
  std::size_t len = 0;
  while (fd >= 0 && len < kHeadBytes) {
    ssize_t n = ::pread(fd, head + len, kHeadBytes - len, static_cast<off_t>(len));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    len += static_cast<std::size_t>(n);
  }
  return siphash13(std::string_view(head, len));
}

// The field order must stay in step with the comparison in read_valid_cache. A sample line is "v4
// 5250 100 7".
std::string first_line(std::uint64_t mtime, std::uint64_t size, std::uint64_t head) {
  return fmt::format("{} {} {} {}\n", kSearchCacheVersion, mtime, size, head);
}

// The whole field must be a number that fits 64 bits: "12x", "+" and an overflowing value give
// nullopt. from_chars accepts no plus sign, so one is removed first.
std::optional<std::uint64_t> parse_cache_number(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return v;
}

// The cached text when the cache file matches the document's current state.
std::optional<std::string> read_valid_cache(const std::string& cache_file, std::uint64_t mtime, std::uint64_t size,
                                            std::uint64_t head) {
  // O_NOFOLLOW refuses a symbolic link as the cache file, and O_NONBLOCK keeps the open from
  // hanging on a FIFO.
  int fd = ::open(cache_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  auto content = read_regular(fd, kCacheFileLimit);
  ::close(fd);
  if (!content) return std::nullopt;
  std::size_t nl = content->find('\n');
  if (nl == std::string::npos || !simdjson::validate_utf8(content->data(), content->size())) return std::nullopt;
  std::string_view line = std::string_view(*content).substr(0, nl);
  std::uint64_t expected[3] = {mtime, size, head};
  std::size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    if (pos > line.size()) return std::nullopt;
    std::size_t sp = line.find(' ', pos);
    std::string_view value = line.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
    // A number that does not parse is nullopt, which is unequal to any expected value, so the same
    // test rejects it.
    if (field == 0) {
      if (value != kSearchCacheVersion) return std::nullopt;
    } else if (parse_cache_number(value) != expected[field - 1]) {
      return std::nullopt;
    }
    // Past the last field, pos goes beyond the line so that the next round fails. With "v4 5250"
    // (7 bytes) it becomes 8 and the missing size is noticed.
    pos = sp == std::string_view::npos ? line.size() + 1 : sp + 1;
  }
  return content->substr(nl + 1);
}

// write may take only part of the data, so the rest is offered again until nothing is left.
std::expected<void, std::string> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error_text(errno));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes the cache file under a temporary name and renames it into place; a failure removes
// the temporary file.
std::expected<void, std::string> write_cache(const std::string& dir, const std::string& cache_file,
                                             std::string_view header, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("{} (os error {})", ec.message(), ec.value()));
  // The file is built beside its target because rename replaces atomically only within one file
  // system; readers see the old file or the complete new one.
  std::string temp = fmt::format("{}.{}-{}.tmp", cache_file, ::getpid(), g_temp_counter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  auto written = write_all(fd, header);
  if (written) written = write_all(fd, text);
  // The descriptor is closed in every case, and a late write error reported by close counts too,
  // unless an earlier error is already held.
  if (::close(fd) != 0 && written) written = std::unexpected(os_error_text(errno));
  if (written && ::rename(temp.c_str(), cache_file.c_str()) != 0) written = std::unexpected(os_error_text(errno));
  if (!written) ::unlink(temp.c_str());
  return written;
}

}  // namespace

std::string search_cache_key(std::string_view path) {
  std::string bytes = to_lower_full(to_valid_utf8(path));
  // 0xFF never occurs in valid UTF-8, so the terminator cannot be confused with a byte of the
  // path.
  bytes += '\xFF';
  return fmt::format("{:016x}", siphash13(bytes));
}

std::optional<std::string> extract_office_text(const std::string& path, const std::optional<std::string>& cache_dir,
                                               int fd) {
  // exchange lets a single caller through, even when several threads arrive together.
  if (!g_pruned.exchange(true) && cache_dir) prune_oldest_files(*cache_dir, kSearchCacheLimit);
  if (!cache_dir) return std::nullopt;
  const std::string cache_file = *cache_dir + "/" + search_cache_key(path);

  // Only a descriptor opened here is closed on return; one passed in stays with the caller.
  int own_fd = -1;
  if (fd < 0) fd = own_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{own_fd};
  struct stat st{};
  if (fd >= 0 ? ::fstat(fd, &st) != 0 : ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // A time before 1970 would wrap to a huge number in the unsigned arithmetic below.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  // Milliseconds: 5 s and 250,000,000 ns give 5250.
  const auto mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t head = head_hash(fd);

  if (auto cached = read_valid_cache(cache_file, mtime, size, head)) return cached;
  if (fd < 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  std::optional<std::string> name = lower_file_name(path);
  std::optional<std::string> ext = name ? lower_extension(*name) : std::nullopt;
  if (!ext) return std::nullopt;
  auto extracted = extract_office_bytes(fd, *ext, path);
  if (!extracted) {
    log_line(fmt::format("[tovrin][search-cache] 跳过 {}: {}", path, app_error_message(extracted.error())));
    return std::nullopt;
  }
  // The result has two layers: an error was logged above, while an empty optional ends quietly and
  // stores nothing.
  if (!*extracted) return std::nullopt;
  // The header holds the state read before the extraction, so a document modified meanwhile gets a
  // cache file that does not fit its new time or size.
  if (auto written = write_cache(*cache_dir, cache_file, first_line(mtime, size, head), **extracted); !written)
    log_line(fmt::format("[tovrin][search-cache] 写缓存失败 {}: {}", cache_file, written.error()));
  return std::move(*extracted);
}

}  // namespace tovrin
