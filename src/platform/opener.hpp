#pragma once
#include <expected>
#include <optional>
#include <string>

namespace tovrin::platform {

// Hands an address to the desktop's default handler for its scheme. The address is one
// argument of the handler: no shell parses it. Returns the desktop's error text on failure.
std::expected<void, std::string> open_uri_with_default_handler(const std::string& uri);

// Opens a file or folder with the desktop's default application for its type. The path is
// handed over as a file URI: no shell parses it and the file itself is never executed.
// Returns the desktop's error text on failure.
std::expected<void, std::string> open_with_default_app(const std::string& path);

// The content type of a file (from its name and, when that says nothing, its first bytes)
// when no application is set to open that type; none when one is.
std::optional<std::string> type_without_default_app(const std::string& path);

}  // namespace tovrin::platform
