#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tovrin::platform {

std::optional<std::string> documents_dir();
std::optional<std::string> home_dir();
std::optional<std::string> desktop_dir();
std::optional<std::string> downloads_dir();
// The process's current working folder.
std::optional<std::string> current_dir();
// The per-user configuration folder of the application (not created here).
std::optional<std::string> config_dir();
// The folder of the search-text cache (not created here); none without a user cache folder.
std::optional<std::string> search_cache_dir();

// Mount points a user sees as volumes: removable media and user mounts under /media, /run/media
// and /mnt, from the system's mount table, in table order without repeats.
std::vector<std::string> user_mount_points();

}  // namespace tovrin::platform
