#pragma once
#include "lib/dispatch.hpp"

namespace tovrin {

// list_workspace_tree, create_entry, create_workspace, rename_entry, move_entry, delete_entry.
void register_workspace_commands(CommandTable& table);

}  // namespace tovrin
