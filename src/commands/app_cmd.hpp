#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// The Documents folder, else the home folder, else none.
std::optional<std::string> choose_workspace_parent(const std::optional<std::string>& documents,
                                                   const std::optional<std::string>& home);

// take_pending_open_args and default_workspace_parent, both on the main thread.
std::vector<CommandEntry> app_commands();

}  // namespace tovrin
