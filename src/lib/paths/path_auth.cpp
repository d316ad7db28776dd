/*
 * Grants folders and turns a caller's path into a handle below one of them. A grant stores the
 * opened canonical folder in the shared guarded list; a check brings its path to the same
 * canonical form and looks for a covering root there. A path is therefore denied until the grant
 * that covers it has been stored.
 */
#include "lib/paths/path_auth.hpp"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>

#include "lib/text/utf8.hpp"

namespace tovrin {

std::optional<std::string> canonicalize(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // With a null buffer realpath allocates the result by malloc, so free is the matching deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

void allow_root(KeptRoots& kept, const std::string& path) {
  std::optional<std::string> canonical = canonicalize(from_bridge_name(path));
  if (!canonical) return;
  std::optional<KeptRoot> root = KeptRoot::open(*canonical);
  if (!root) return;
  kept.write([&](std::vector<KeptRoot>& roots) {
    // With "/a" kept, "/a/b" adds nothing and the root just opened is dropped. With "/a/b" kept,
    // "/a" erases it first, so the list never holds nested roots.
    for (const auto& r : roots)
      if (path_is_under(*canonical, r.path)) return;
    std::erase_if(roots, [&](const KeptRoot& r) { return path_is_under(r.path, *canonical); });
    roots.push_back(std::move(*root));
  });
}

void allow_parent_of(KeptRoots& kept, const std::string& path) {
  if (std::optional<std::string> parent = parent_of(path)) allow_root(kept, *parent);
}

std::vector<std::string> allowed_root_paths(const KeptRoots& kept) {
  return kept
      .read([](const std::vector<KeptRoot>& roots) {
        std::vector<std::string> paths;
        for (const auto& r : roots) paths.push_back(r.path);
        return paths;
      })
      .value_or(std::vector<std::string>{});
}

std::expected<void, AppError> refuse_nul(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return {};
  std::string shown(path);
  std::replace(shown.begin(), shown.end(), '\0', '?');
  return std::unexpected(AppError::invalid_arg(fmt::format("路径中含有空字符（U+0000）: {}", shown)));
}

std::expected<AllowedPath, AppError> ensure_allowed(const KeptRoots& kept, const std::string& given) {
  if (auto ok = refuse_nul(given); !ok) return std::unexpected(ok.error());
  // `given` is the caller's text (what messages quote); `path` the name as bytes.
  const std::string path = from_bridge_name(given);
  auto deny = [&] { return std::unexpected(path_denied(given)); };
  std::optional<std::string> candidate = canonicalize(path);
  if (!candidate) {
    // A dangling link is no new file: its target could lie anywhere.
    if (auto st = stat_path(path, Links::Keep); st && st->is_link()) return deny();
    std::optional<std::string> name = last_name(path);
    std::optional<std::string> parent = parent_of(path);
    if (!name || !parent) return deny();
    std::optional<std::string> canonical_parent = canonicalize(*parent);
    if (!canonical_parent) return deny();
    // For a new "/a/link/x.txt" where "/a/link" leads to "/b", the candidate is "/b/x.txt": the
    // root check below judges the folder where the file would really be made.
    candidate = join_path(*canonical_parent, *name);
  }
  // The outer optional is empty when the list could not be read, the inner one when no root covers
  // the candidate; both deny. The root is copied out, and the copy shares the kept descriptor, so
  // it stays open even if the list drops that root meanwhile.
  std::optional<std::optional<KeptRoot>> found = kept.read([&](const std::vector<KeptRoot>& roots) {
    auto it = std::find_if(roots.begin(), roots.end(), [&](const KeptRoot& r) { return path_is_under(*candidate, r.path); });
    return it == roots.end() ? std::nullopt : std::optional<KeptRoot>(*it);
  });
  if (!found || !*found) return deny();
  return (*found)->current().path_to(given, *candidate);
}

}  // namespace tovrin
