#pragma once
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// "img-" + 32 lowercase hex digits of a version 4 UUID from the system's random source + "." + ext.
std::expected<std::string, AppError> random_image_name(const std::string& ext);

// The extensions save_pasted_image stores (lower case, without the dot).
std::span<const std::string_view> pasted_image_extensions();

// save_pasted_image: pictures stored as files in the assets folder beside a document.
std::vector<CommandEntry> image_commands();

}  // namespace tovrin
