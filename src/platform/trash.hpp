#pragma once
#include <expected>
#include <string>

namespace tovrin::platform {

// Moves a file or folder to the user's trash (the freedesktop trash, through GIO), where it
// can be restored from. Never deletes. Returns GIO's error text on failure.
std::expected<void, std::string> move_to_trash(const std::string& path);

}  // namespace tovrin::platform
