#pragma once
#include <expected>
#include <string>

namespace tovrin::platform {

// Shows a file or folder selected in the desktop's file manager (org.freedesktop.FileManager1
// on the session bus). When no file manager answers, the entry's folder opens with the
// default handler instead. Returns the error text when neither works.
std::expected<void, std::string> reveal_in_file_manager(const std::string& path);

}  // namespace tovrin::platform
