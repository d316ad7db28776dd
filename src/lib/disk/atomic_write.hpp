#pragma once
// Replaces a file whole: the bytes go into a fresh file in the target's folder (unnamed until just
// before the rename where the file system allows it, so a killed writer leaves nothing behind),
// are synced to disk and then renamed over the target, so a reader sees the old or the new content.
#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error/app_error.hpp"
#include "lib/fs/file_stat.hpp"

namespace tovrin {

class AllowedPath;

// What a write by path does with a symbolic link standing at the target's name.
enum class AtLink {
  WriteThrough,  // the link's final target is replaced and the link stays (saving a document)
  Replace,       // the link itself is replaced by the new file; its target is never opened (an export)
};

struct WriteOptions {
  AtLink at_link = AtLink::WriteThrough;  // the path form only: below an authorised folder a link is the denial
  // The permission bits of the written file whatever an existing one had (a file holding
  // private data); none keeps an existing file's bits.
  std::optional<mode_t> mode;
  // Asked about the existing target, opened for reading in the folder the rename happens in,
  // once the new bytes are synced and just before the rename; an error keeps the old file and
  // is the write's answer. A target that is gone is not asked about. The rename then swaps the
  // two names where the file system can: a target replaced or written since the question is
  // asked about again, and put back when the answer is an error.
  std::function<std::expected<void, AppError>(int fd, const FileStat& st)> check;
};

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
std::expected<FileStat, AppError> write_atomic(const AllowedPath& target, std::string_view bytes,
                                               const WriteOptions& options = {});

// A path outside the authorisation (the configuration folder, a path the user typed): missing
// folders are created, and a symbolic link is written through (its final target is replaced
// and the link stays).
std::expected<FileStat, AppError> write_atomic(const std::string& target, std::string_view bytes,
                                               const WriteOptions& options = {});

// write_atomic for the export bodies: answers the target path as given. An export writes a new
// file at the name the user chose: a symbolic link planted there is replaced, never followed.
std::expected<std::string, AppError> write_export_file(const std::string& target, std::string_view bytes);

}  // namespace tovrin
