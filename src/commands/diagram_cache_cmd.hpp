#pragma once
// read_kept_diagram and keep_diagram: the drawn diagrams kept in the program's cache folder.
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

std::vector<CommandEntry> diagram_cache_commands();

}  // namespace tovrin
