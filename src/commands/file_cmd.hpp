#pragma once
// read_file, probe_text_file, get_file_meta, write_file_atomic and save_text_at.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/dispatch.hpp"

namespace tovrin {

// Milliseconds since 1970 of the last modification (links followed); 0 when unknown or earlier.
std::int64_t mtime_ms(const std::string& path);

std::vector<CommandEntry> file_commands();

}  // namespace tovrin
