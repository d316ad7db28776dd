#include "lib/startup_settings.hpp"

namespace tovrin {

// The settings file is not read yet: start-up runs as with an unreadable file
// (light background, nothing re-authorised).
std::optional<StartupSettings> load_startup_settings(const App&) { return std::nullopt; }

}  // namespace tovrin
