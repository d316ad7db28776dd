#pragma once
#include <expected>
#include <string>

namespace tovrin::platform {

// Opens a file or folder with the desktop's default application for its type. The path is
// handed over as a file URI: no shell parses it and the file itself is never executed.
// Returns the desktop's error text on failure.
std::expected<void, std::string> open_with_default_app(const std::string& path);

}  // namespace tovrin::platform
