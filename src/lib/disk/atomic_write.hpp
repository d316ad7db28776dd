#pragma once
// Replaces a file whole: the bytes go into a fresh temporary file in the target's folder, are
// synced to disk and then renamed over the target, so a reader sees the old or the new content.
#include <expected>
#include <string>
#include <string_view>

#include "lib/error/app_error.hpp"
#include "lib/fs/file_stat.hpp"

namespace tovrin {

class AllowedPath;

// Both answer the written file's stat (size and modification time as the target now has them).
//
// Below an authorised folder: the temporary file, the sync, the rename and the clean-up all
// happen relative to the opened parent folder. A link met on the way is the denial.
//
// Both forms: an existing target that is not a regular file (a folder, FIFO, device or
// socket) is refused; one without write permission is refused; an existing target keeps its
// permission bits (never set-user-ID or set-group-ID) and, where the process may, its owner
// and group. A hard link is replaced as an entry, never written through. No temporary file is
// left behind by a failure.
std::expected<FileStat, AppError> write_atomic(const AllowedPath& target, std::string_view bytes);

// A path outside the authorisation (the configuration folder, a path the user typed): missing
// folders are created, and a symbolic link is written through (its final target is replaced
// and the link stays).
std::expected<FileStat, AppError> write_atomic(const std::string& target, std::string_view bytes);

// write_atomic for the export bodies: answers the target path as given.
std::expected<std::string, AppError> write_export_file(const std::string& target, std::string_view bytes);

}  // namespace tovrin
