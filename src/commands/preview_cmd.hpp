#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "lib/dispatch.hpp"

namespace tovrin {

// "pdf", "docx", "xlsx" or "image" by the name's extension; none for anything else.
std::optional<std::string> preview_kind(std::string_view path);

// probe_preview_kind, write_preview_doc, delete_preview_doc and allow_asset_dir.
void register_preview_commands(CommandTable& table);

}  // namespace tovrin
