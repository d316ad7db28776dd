#pragma once
// get_session and set_session: the page's snapshot of its open tabs, kept as session.json in
// the configuration folder. The host stores the value as it comes and never looks inside.
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

std::vector<CommandEntry> session_commands();

}  // namespace tovrin
