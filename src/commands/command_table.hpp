#pragma once
// The table of every command the page can call.
#include <string>
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// Every entry of every command family, in family order.
std::vector<CommandEntry> all_command_entries();

// The table built from all_command_entries, once. A table that cannot be built (a name given
// twice, an entry with nothing to run) stops the process with its reason.
const CommandTable& command_table();

}  // namespace tovrin
