#pragma once
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// list_workspace_tree, create_entry, create_workspace, rename_entry, move_entry, delete_entry.
std::vector<CommandEntry> workspace_commands();

}  // namespace tovrin
