#pragma once
#include <optional>
#include <string>

#include "lib/dispatch.hpp"

namespace tovrin {

// The Documents folder, else the home folder, else none.
std::optional<std::string> choose_workspace_parent(const std::optional<std::string>& documents,
                                                   const std::optional<std::string>& home);

// take_pending_open_args and default_workspace_parent.
void register_app_commands(CommandTable& table);

}  // namespace tovrin
