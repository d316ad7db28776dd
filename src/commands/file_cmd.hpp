#pragma once
// read_file, probe_text_file, get_file_meta, write_file_atomic and save_text_at.
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

std::vector<CommandEntry> file_commands();

}  // namespace tovrin
