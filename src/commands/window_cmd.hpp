#pragma once
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// The window operations of the page's title bar (main thread), the clipboard picture and the
// program's version.
std::vector<CommandEntry> window_commands();

}  // namespace tovrin
