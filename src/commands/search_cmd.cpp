/*
 * Backs two commands, a text search under a root folder and a warm-up of the search cache for one.
 * Each prepare step first checks the root against the allowed ones, then puts a fresh atomic stop
 * flag into the shared app state and returns a body that does the walk with that flag. Starting a
 * search raises the flag of the search before it, and either command raises the flag of a warm
 * walk on a different root.
 */
#include "commands/search_cmd.hpp"

#include <fmt/format.h>

#include "lib/paths/path_auth.hpp"
#include "services/search/search_service.hpp"

namespace tovrin {
namespace {

constexpr const char* kSearchArea = "搜索线程异常: ";
constexpr const char* kWarmArea = "建索引线程异常: ";
constexpr std::size_t kQueryFields = 6;

// The query as an object (unknown keys ignored) or as an array of its six values in order.
SearchQuery read_search_query(const Json& v) {
  SearchQuery q;
  if (v.is_array()) {
    // The array form needs all six values, even the two optional ones that the object form may
    // omit: five values give "invalid length 5", seven give "trailing elements".
    if (v.size() != kQueryFields)
      throw std::invalid_argument(
          v.size() < kQueryFields
              ? fmt::format("invalid length {}, expected struct SearchQuery with {} elements", v.size(), kQueryFields)
              : fmt::format("trailing elements in struct SearchQuery"));
    q.root = json_string(v[0]);
    q.query = json_string(v[1]);
    q.case_sensitive = json_bool(v[2]);
    q.is_regex = json_bool(v[3]);
    q.include_glob = json_opt_string(&v[4]);
    q.max_results = json_opt_u64(&v[5]);
    return q;
  }
  q.root = json_string(json_field(v, "root", "SearchQuery"));
  q.query = json_string(json_field(v, "query", "SearchQuery"));
  q.case_sensitive = json_bool(json_field(v, "caseSensitive", "SearchQuery"));
  q.is_regex = json_bool(json_field(v, "isRegex", "SearchQuery"));
  q.include_glob = json_opt_string(json_opt_field(v, "includeGlob"));
  q.max_results = json_opt_u64(json_opt_field(v, "maxResults"));
  return q;
}

// A newer search or warm walk of another root stops the running warm walk.
void stop_warm_of_other_root(AppState& state, const std::string& root) {
  state.warm_walk.read([&](const WarmWalk& w) {
    // Roots are compared as text, so two spellings of one folder count as different roots.
    if (w.stop && w.root != root) w.stop->store(true);
  });
}

std::expected<Body, AppError> prepare_search_in_files(App& app, const Args& a) {
  SearchQuery query = a.decode("query", read_search_query);
  Channel channel = a.channel("onHit");
  auto root = ensure_allowed(app.state.allowed_roots, query.root);
  if (!root) return std::unexpected(root.error());
  // Made only once the root has passed, so a refused search leaves the running one alone.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  app.state.search_cancel.write([&](CancelFlag& current) {
    if (current) current->store(true);
    current = flag;
  });
  stop_warm_of_other_root(app.state, query.root);
  // The body holds its own share of the flag, which stays valid after a newer search has replaced
  // it in the state.
  return [query = std::move(query), root = std::move(*root), flag, channel, cache_dir = app.search_cache_dir()]() -> CmdResult {
    auto count = run_search(query, root, flag, [&channel](Json hit) { channel.send(std::move(hit)); }, cache_dir);
    if (!count) return std::unexpected(count.error());
    return Json(*count);
  };
}

std::expected<Body, AppError> prepare_warm_search_cache(App& app, const Args& a) {
  auto root = ensure_allowed(app.state.allowed_roots, a.string("root"));
  if (!root) return std::unexpected(root.error());
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_warm_of_other_root(app.state, root->given());
  app.state.warm_walk.write([&](WarmWalk& w) { w = {root->given(), stop}; });
  return [root = std::move(*root), stop, cache_dir = app.search_cache_dir()]() -> CmdResult {
    auto count = run_warm(root, stop, cache_dir);
    if (!count) return std::unexpected(count.error());
    return Json(*count);
  };
}

}  // namespace

std::vector<CommandEntry> search_commands() {
  return {
      {"search_in_files", OnPool{kSearchArea, prepare_search_in_files}},
      {"warm_search_cache", OnPool{kWarmArea, prepare_warm_search_cache}},
  };
}

}  // namespace tovrin
