#include "lib/startup_settings.hpp"

#include "commands/settings_cmd.hpp"

namespace tovrin {

// A settings file that cannot be read counts as no settings (the loader has already warned
// about one that does not parse and answered the defaults).
std::optional<StartupSettings> load_startup_settings(const App& app) {
  auto settings = load_settings(app);
  if (!settings) return std::nullopt;
  StartupSettings out{settings->theme, settings->lastWorkspace, {}};
  for (const auto& recent : settings->recentFiles) out.recent_file_paths.push_back(recent.path);
  return out;
}

}  // namespace tovrin
