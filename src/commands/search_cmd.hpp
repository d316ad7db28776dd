#pragma once
// search_in_files (hits streamed on its channel) and warm_search_cache.
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

std::vector<CommandEntry> search_commands();

}  // namespace tovrin
