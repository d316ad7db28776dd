#pragma once
#include <optional>
#include <string>

namespace tovrin::platform {

std::optional<std::string> documents_dir();
std::optional<std::string> home_dir();
// The per-user configuration folder of the application (not created here).
std::optional<std::string> config_dir();

}  // namespace tovrin::platform
