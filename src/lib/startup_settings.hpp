#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lib/dispatch.hpp"

namespace tovrin {

// The part of the user settings that start-up reads.
struct StartupSettings {
  std::string theme;
  std::optional<std::string> last_workspace;
  std::vector<std::string> recent_file_paths;
};

// The settings as start-up sees them; none when they cannot be read.
std::optional<StartupSettings> load_startup_settings(const App& app);

}  // namespace tovrin
