#pragma once
// Full-text search of a folder: the parallel walk, the per-file decision and the hits.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/paths/allowed_path.hpp"
#include "lib/error/app_error.hpp"
#include "lib/json/json.hpp"
#include "lib/core/state.hpp"
#include "services/search/parallel_walk.hpp"
#include "services/search/search_matcher.hpp"

namespace tovrin {

constexpr std::uint64_t kOfficeSizeLimit = 33'554'432;
constexpr std::uint64_t kDefaultHitLimit = 2000;

enum class SearchKind { Text, Office, Skip };

// By the file name (the last component of `path`): the filter when one is given, else the
// office extensions, then the binary and the text extension tables.
SearchKind classify_for_search(std::string_view path, const std::optional<std::string>& include_glob);

struct SearchQuery {
  std::string root;
  std::string query;
  bool case_sensitive = false;
  bool is_regex = false;
  std::optional<std::string> include_glob;
  std::optional<std::uint64_t> max_results;
};

using HitSender = std::function<void(Json hit)>;

// One hit: the trimmed line cut to 300 characters, offsets in code points of the trimmed line.
// `line` is the untrimmed line and the match's byte offsets are in it.
Json make_hit(std::string_view path, std::string_view rel_path, std::uint64_t line_no, std::string_view line,
              std::size_t match_start, std::size_t match_end);

// Path components named ".git" or "node_modules" keep a path out of the search and the warm walk.
bool is_excluded_name(std::string_view name);
bool path_has_excluded_component(std::string_view path);

// `root` joined with a path relative to it by "/".
std::string join_under_root(std::string_view root, std::string_view rel);

// The search's body: validation, the matcher, the walk. Answers the hit count. `root` is the
// checked handle of `q.root`: the walk starts from the folder opened through it, so a root
// replaced by a link after the check is refused.
std::expected<std::uint64_t, AppError> run_search(const SearchQuery& q, const AllowedPath& root, const CancelFlag& cancel,
                                                  HitSender send, const std::optional<std::string>& cache_dir);

// The warm walk: extracts every office document below `root` into the cache. Answers how many
// gave text. Stops early when `stop` is set.
std::expected<std::uint64_t, AppError> run_warm(const AllowedPath& root, const CancelFlag& stop,
                                                const std::optional<std::string>& cache_dir);

}  // namespace tovrin
