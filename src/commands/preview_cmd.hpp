#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatch.hpp"

namespace tovrin {

// "pdf", "docx", "xlsx" or "image" by the name's extension; none for anything else.
std::optional<std::string> preview_kind(std::string_view path);

// probe_preview_kind, write_preview_doc, delete_preview_doc and allow_asset_dir.
std::vector<CommandEntry> preview_commands();

}  // namespace tovrin
