#pragma once
// The search text of office documents, kept in an on-disk cache: one file per document, named by
// its path, whose first line records the document's modification time, size and first bytes; a
// cache file that no longer matches the document is extracted again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// The cache's first field; a cache file with another one is extracted again.
inline constexpr std::string_view kSearchCacheVersion = "v4";
inline constexpr std::uint64_t kSearchCacheLimit = 838'860'800;  // 800 MiB

// The document's text, from the cache or freshly extracted; none without a cache folder,
// for an unreadable or unsupported document, or when a limit stopped the extraction.
// `fd`, when given, is the document already opened for reading (the path then names it).
std::optional<std::string> extract_office_text(const std::string& path, const std::optional<std::string>& cache_dir,
                                               int fd = -1);

// The pieces below are exposed for the tests.

// 16 lower-case hex digits of SipHash-1-3 over the lower-cased path and a 0xFF byte.
std::string search_cache_key(std::string_view path);

}  // namespace tovrin
