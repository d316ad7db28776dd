#pragma once
#include <string>
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// True for a regular file that would run rather than open: an execute bit, an ELF header,
// or a desktop entry.
bool is_executable_file(const std::string& path);

// open_in_system and reveal_in_explorer.
std::vector<CommandEntry> system_open_commands();

}  // namespace tovrin
