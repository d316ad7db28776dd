#pragma once
#include <vector>

#include "lib/dispatch.hpp"

namespace tovrin {

// get_settings and set_settings.
std::vector<CommandEntry> settings_commands();

}  // namespace tovrin
