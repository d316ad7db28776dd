#pragma once
#include <vector>

#include "lib/dispatch.hpp"

namespace tovrin {

// list_sibling_files: the files of a file's folder that share its sibling kind, in natural order.
std::vector<CommandEntry> sibling_commands();

}  // namespace tovrin
