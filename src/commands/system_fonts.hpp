#pragma once
// list_system_fonts: the font families installed on the machine, for the font picker.
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

std::vector<CommandEntry> system_fonts_commands();

}  // namespace tovrin
