#pragma once
// The page origin tovrin://localhost/: which embedded file answers a request, and the content
// security policy sent with every HTML answer.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovrin {

inline constexpr std::string_view kAssetOrigin = "asset://localhost";

// The key of the file that answers `path` ("/" or "" is "/index.html"): the path itself,
// then with ".html", then with "/index.html", then "/index.html". None only when even the
// page shell file is missing.
std::optional<std::string> resolve_page_key(std::string_view path, const std::function<bool(std::string_view)>& exists);

// The policy with the hashes ('sha256-...' without quotes) of the front end's scripts.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

}  // namespace tovrin
