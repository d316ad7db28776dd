#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tovrin::platform {

// Drops XDG folder variables that are not absolute paths (the XDG base-directory rules say
// such a value is invalid and ignored): a relative XDG_*_HOME or XDG_RUNTIME_DIR is unset, a
// list (XDG_DATA_DIRS, XDG_CONFIG_DIRS) keeps only its absolute entries. Runs before GLib reads
// them, so the defaults apply, and the programs started later inherit the cleaned values.
void ignore_relative_xdg_folders();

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
// The folder of kept diagram drawings (not created here); none without a user cache folder.
std::optional<std::string> diagram_cache_dir();

// Mount points a user sees as volumes: removable media and user mounts under /media, /run/media
// and /mnt, from the system's mount table, in table order without repeats.
std::vector<std::string> user_mount_points();

}  // namespace tovrin::platform
