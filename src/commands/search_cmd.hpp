#pragma once
// search_in_files (hits streamed on its channel) and warm_search_cache.
#include "lib/dispatch.hpp"

namespace tovrin {

void register_search_commands(CommandTable& table);

}  // namespace tovrin
