#pragma once
// Replaces a file whole: the bytes go into a fresh temporary file in the target's folder, are
// synced to disk and then renamed over the target, so a reader sees the old or the new content.
#include <expected>
#include <string>
#include <string_view>

#include "lib/app_error.hpp"

namespace tovrin {

// Missing folders are created. A symbolic link is written through: its final target is
// replaced and the link stays. An existing target keeps its permission bits; one without
// write permission is refused. No temporary file is left behind by a failure.
std::expected<void, AppError> write_atomic(const std::string& target, std::string_view bytes);

// write_atomic for the export bodies: answers the target path as given.
std::expected<std::string, AppError> write_export_file(const std::string& target, std::string_view bytes);

}  // namespace tovrin
