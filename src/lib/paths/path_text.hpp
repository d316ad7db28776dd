#pragma once
// Paths as text: "/" separates; empty and "." components are dropped (a leading "." of a
// relative path excepted); ".." stays a component. Nothing here touches the disk.
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// The path without its last component; none for a root or a path without components.
// A relative path of one component has the empty parent "".
std::optional<std::string> parent_of(std::string_view path);

// The last component when it is a name (not "..", not a root).
std::optional<std::string> last_name(std::string_view path);

// True when `inner` equals `outer` or lies under it, compared component by component, byte for byte.
bool path_is_under(std::string_view inner, std::string_view outer);

// `folder` and `name` with one "/" between them; `name` alone when `folder` is empty.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace tovrin
