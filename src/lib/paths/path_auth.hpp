#pragma once
// Path authorisation: the folders the user handed to the program during this run, and the
// check that yields an AllowedPath (see lib/paths/allowed_path.hpp) for a path inside one of them.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/paths/allowed_path.hpp"
#include "lib/error/app_error.hpp"
#include "lib/paths/path_text.hpp"
#include "lib/threads/guarded.hpp"

namespace tovrin {

// The final path of an existing file or folder: links, "." and ".." resolved.
// Relative paths resolve against the current working folder.
std::optional<std::string> canonicalize(const std::string& path);

// The authorised folders, kept open and never nested (the host's state holds one list).
using KeptRoots = Guarded<std::vector<KeptRoot>>;

void allow_root(KeptRoots& roots, const std::string& path);
void allow_parent_of(KeptRoots& roots, const std::string& path);
// The canonical paths of the authorised folders in the order they were added; empty when the
// list's lock is poisoned.
std::vector<std::string> allowed_root_paths(const KeptRoots& roots);

// INVALID_ARG for a path holding U+0000, which the system would cut short.
std::expected<void, AppError> refuse_nul(std::string_view path);

// The handle to `path` when it lies inside an authorised folder (links followed while the
// canonical form is computed); PERMISSION_DENIED otherwise. A path that does not exist yet is
// checked through its existing parent folder.
std::expected<AllowedPath, AppError> ensure_allowed(const KeptRoots& roots, const std::string& path);

}  // namespace tovrin
