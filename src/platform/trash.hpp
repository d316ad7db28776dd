#pragma once
#include <expected>
#include <string>

namespace tovrin::platform {

// Moves the entry `name` of the open folder `dir` into the user's freedesktop trash, where it
// can be restored from: the home trash when the entry lives on its file system, else the trash
// at the top of the entry's own volume ($topdir/.Trash/$uid or $topdir/.Trash-$uid). The entry
// is moved by a rename from `dir`, so it is exactly the entry of that open folder, whatever its
// path names meanwhile; its .trashinfo records the folder's real path joined with `name`.
// Never deletes and never copies. Returns the failure as text.
std::expected<void, std::string> move_to_trash_at(int dir, const std::string& name);

}  // namespace tovrin::platform
