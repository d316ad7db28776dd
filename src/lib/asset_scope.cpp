/*
 * Decides whether a local-file URL may be served and which file it names. Folders enter the scope
 * with their canonical path where one can be had; a request is unescaped, canonicalized and then
 * matched against them, so the comparison is between two canonical paths.
 */
#include "lib/asset_scope.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "lib/path_auth.hpp"

namespace tovrin {

void AssetScope::add(std::string folder) {
  std::optional<std::string> canonical = canonicalize(folder);
  std::lock_guard lock(mutex_);
  folders_.push_back({std::move(folder), std::move(canonical)});
}

bool AssetScope::covers(const std::string& canonical_path) const {
  std::lock_guard lock(mutex_);
  return std::any_of(folders_.begin(), folders_.end(), [&](const Folder& folder) {
    // A folder without a canonical path is tried again at each check that reaches it until it
    // resolves. The mutex also guards this write inside a const method.
    if (!folder.canonical) folder.canonical = canonicalize(folder.given);
    return folder.canonical && path_is_under(canonical_path, *folder.canonical);
  });
}

AssetAnswer resolve_asset_request(const AssetScope& scope, std::string_view encoded_path) {
  std::string encoded(encoded_path);
  // Fails for bad escapes and for an escaped NUL.
  std::unique_ptr<char, decltype(&g_free)> decoded(g_uri_unescape_string(encoded.c_str(), nullptr), &g_free);
  if (!decoded || decoded.get()[0] != '/') return {404, {}};
  std::optional<std::string> canonical = canonicalize(decoded.get());
  if (!canonical) return {404, {}};
  if (!scope.covers(*canonical)) return {403, {}};
  struct stat st{};
  if (stat(canonical->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {404, {}};
  return {200, std::move(*canonical)};
}

}  // namespace tovrin
