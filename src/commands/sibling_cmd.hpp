#pragma once
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// list_sibling_files: the files of a file's folder that share its sibling kind, in natural order.
std::vector<CommandEntry> sibling_commands();

}  // namespace tovrin
