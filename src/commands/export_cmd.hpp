#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/command_entry.hpp"
#include "platform/headless_browser.hpp"

namespace tovrin {

// The target of an export as it will be written: an absolute path that is no folder, with
// "." + `default_ext` appended when its last component has no extension.
std::expected<std::string, AppError> ensure_export_target(const std::string& path, std::string_view default_ext);

// export_html, export_png, export_docx, export_pdf, export_long_image; the last two render
// through `browser`.
std::vector<CommandEntry> export_commands(platform::BrowserSetup browser);
std::vector<CommandEntry> export_commands();

}  // namespace tovrin
