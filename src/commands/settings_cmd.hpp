#pragma once
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// get_settings and set_settings.
std::vector<CommandEntry> settings_commands();

}  // namespace tovrin
