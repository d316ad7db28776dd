#include "lib/paths/asset_scope.hpp"

#include <glib.h>
#include <fcntl.h>

#include <cerrno>

#include <algorithm>
#include <memory>

#include "lib/paths/path_auth.hpp"
#include "lib/paths/path_text.hpp"

namespace tovrin {

std::string preview_documents_folder(const std::string& config_dir) { return join_path(config_dir, kPreviewFolderName); }

void open_start_scope(AssetScope& scope, const std::string& config_dir) {
  scope.add(preview_documents_folder(config_dir));
  scope.keep_out(config_dir, preview_documents_folder(config_dir));
}

void AssetScope::keep_out(std::string folder, std::string except) {
  std::lock_guard lock(mutex_);
  kept_out_.push_back({std::move(folder), std::move(except)});
}

void AssetScope::add(std::string folder) {
  std::optional<std::string> canonical = canonicalize(folder);
  const std::string& path = canonical ? *canonical : folder;
  // Each folder as it now resolves: the opened one's path, else its name as given.
  auto resolved = [](const Folder& f) { return f.root ? f.root->path : canonicalize(f.given).value_or(f.given); };
  std::lock_guard lock(mutex_);
  for (const Folder& f : folders_)
    if (path_is_under(path, resolved(f))) return;  // in scope already: nothing to add or keep open
  // The folders below the new one are covered by it, and closed.
  std::erase_if(folders_, [&](const Folder& f) { return path_is_under(resolved(f), path); });
  folders_.push_back({std::move(folder), canonical ? KeptRoot::open(*canonical) : std::nullopt});
}

std::vector<std::string> AssetScope::folders() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Folder& f : folders_) out.push_back(f.given);
  return out;
}

std::optional<AllowedPath> AssetScope::find(const std::string& canonical_path) const {
  std::lock_guard lock(mutex_);
  // Compared as the folders now resolve (one that does not exist yet as given).
  auto resolved = [](const std::string& given) { return canonicalize(given).value_or(given); };
  for (const KeptOut& k : kept_out_)
    if (path_is_under(canonical_path, resolved(k.folder)) && !path_is_under(canonical_path, resolved(k.except))) return std::nullopt;
  for (const Folder& folder : folders_) {
    if (!folder.root)
      if (std::optional<std::string> canonical = canonicalize(folder.given)) folder.root = KeptRoot::open(*canonical);
    if (folder.root && path_is_under(canonical_path, folder.root->path))
      return folder.root->current().path_to(canonical_path, canonical_path);
  }
  return std::nullopt;
}

AssetAnswer resolve_asset_request(const AssetScope& scope, std::string_view encoded_path) {
  std::string encoded(encoded_path);
  // Fails for bad escapes and for an escaped NUL.
  std::unique_ptr<char, decltype(&g_free)> decoded(g_uri_unescape_string(encoded.c_str(), nullptr), &g_free);
  if (!decoded || decoded.get()[0] != '/') return {};
  std::optional<std::string> canonical = canonicalize(decoded.get());
  if (!canonical) return {};
  std::optional<AllowedPath> file = scope.find(*canonical);
  if (!file) return {.status = 403};
  auto fd = file->open(O_RDONLY | O_NONBLOCK);
  if (!fd) return {.status = fd.error() == ELOOP || fd.error() == EXDEV ? 403 : 404};
  auto st = stat_fd(fd->get());
  if (!st || !st->is_regular()) return {};
  return {.status = 200, .path = std::move(*canonical), .file = std::move(*fd), .size = st->size};
}

}  // namespace tovrin
