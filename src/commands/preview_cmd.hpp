#pragma once
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// probe_preview_kind, write_preview_doc, delete_preview_doc and allow_asset_dir.
std::vector<CommandEntry> preview_commands();

}  // namespace tovrin
