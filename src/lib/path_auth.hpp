#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.hpp"
#include "lib/state.hpp"

namespace tovrin {

// The final path of an existing file or folder: links, "." and ".." resolved.
// Relative paths resolve against the current working folder.
std::optional<std::string> canonicalize(const std::string& path);

// The path without its last component; none for a root or a path without components.
// A relative path of one component has the empty parent "".
std::optional<std::string> parent_of(std::string_view path);

// The last component when it is a name (not "..", not a root).
std::optional<std::string> last_name(std::string_view path);

// True when `inner` equals `outer` or lies under it, compared component by component, byte for byte.
bool path_is_under(std::string_view inner, std::string_view outer);

void allow_root(AppState& state, const std::string& path);
void allow_parent_of(AppState& state, const std::string& path);
std::expected<void, AppError> ensure_allowed(const AppState& state, const std::string& path);

}  // namespace tovrin
