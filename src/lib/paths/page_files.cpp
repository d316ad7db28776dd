/*
 * Chooses which embedded file answers a page request and builds the policy text sent with the
 * pages. Neither function touches the disk: the lookup goes through the caller's `exists`.
 */
#include "lib/paths/page_files.hpp"

#include <fmt/format.h>

namespace tovrin {

std::optional<std::string> resolve_page_key(std::string_view path, const std::function<bool(std::string_view)>& exists) {
  std::string key = path.empty() || path == "/" ? "/index.html" : std::string(path);
  if (key.front() != '/') key.insert(key.begin(), '/');
  // "/docs" tries "/docs", "/docs.html", "/docs/index.html" and then "/index.html", so an unknown
  // route still gets the page shell.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")})
    if (exists(candidate)) return candidate;
  return std::nullopt;
}

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string scripts = "'self'";
  for (std::string_view h : script_hashes) scripts += fmt::format(" '{}'", h);
  const std::string_view asset = kAssetOrigin;
  return fmt::format(
      "default-src 'self'; script-src {0}; style-src 'self' 'unsafe-inline' {1}; "
      "img-src 'self' {1} data: blob: https: http:; font-src 'self' data: {1}; connect-src 'self' {1}; "
      "frame-src 'self' {1}; object-src 'none'; base-uri 'self'; form-action 'none'",
      scripts, asset);
}

}  // namespace tovrin
