#pragma once
// Copying and removing whole entries by descriptors, one name at a time relative to an open
// folder, never following a link: a link is copied as a link and removed as a link.
#include <expected>
#include <string>

namespace tovrin {

// Copies the entry `from_name` of the open folder `from_dir` to the new entry `to_name` of
// `to_dir`: folders with everything in them, links as links, regular files with their
// permission bits (times are not kept). Other kinds (devices, pipes, sockets) fail with
// EOPNOTSUPP. The first failure ends the copy with its errno; `created` is then true when
// this copy made the entry `to_name` (an entry that was there already is never written).
std::expected<void, int> copy_tree_at(int from_dir, const std::string& from_name, int to_dir,
                                      const std::string& to_name, bool& created);

// Removes the entry `name` of the open folder `dir`, a folder with everything in it. Folders
// that their owner may not write are made writable first, so that their entries can go.
// Stops at the first failure with its errno.
std::expected<void, int> remove_tree_at(int dir, const std::string& name);

}  // namespace tovrin
