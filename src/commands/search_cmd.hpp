#pragma once
// search_in_files (hits streamed on its channel) and warm_search_cache.
#include <vector>

#include "lib/dispatch.hpp"

namespace tovrin {

std::vector<CommandEntry> search_commands();

}  // namespace tovrin
