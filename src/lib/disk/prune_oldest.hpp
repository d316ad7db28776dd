#pragma once
// Bounds a cache folder: its oldest files go first.
#include <cstdint>
#include <string>

namespace tovrin {

// Deletes the oldest files of `dir` (by modification time; folders and links are left) until
// their total is at most `limit` bytes.
void prune_oldest_files(const std::string& dir, std::uint64_t limit);

}  // namespace tovrin
