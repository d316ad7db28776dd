#pragma once
#include <optional>
#include <string>

namespace tovrin::platform {

std::optional<std::string> documents_dir();
std::optional<std::string> home_dir();
// The per-user configuration folder of the application (not created here).
std::optional<std::string> config_dir();
// The folder of the search-text cache (not created here); none without a user cache folder.
std::optional<std::string> search_cache_dir();

}  // namespace tovrin::platform
