#pragma once
// Start-up of the host: the setup hook, re-authorising last run's folders, command-line
// paths and dropped paths.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/core/app.hpp"

namespace tovrin {

// The part of the user settings that start-up reads.
struct StartupSettings {
  std::string theme;
  std::optional<std::string> last_workspace;
  std::vector<std::string> recent_file_paths;
};

inline constexpr Rgba kDarkBackground{0x13, 0x14, 0x16, 0xFF};
inline constexpr Rgba kLightBackground{0xFF, 0xFF, 0xFF, 0xFF};

// Dark only for the theme "dark" exactly.
Rgba start_background(const std::optional<StartupSettings>& settings);

// An argument names a file to open: it does not begin with "-" and names an existing file
// (links followed), not a folder.
bool is_open_path_arg(const std::string& arg);
// The accepted arguments after the program path, in order, relative ones resolved against `cwd`
// (the folder the launch was started in).
std::vector<std::string> collect_open_paths(const std::vector<std::string>& argv, const std::string& cwd);
// Authorises the parent folder of each path.
void allow_parents_of(AppState& state, const std::vector<std::string>& paths);

// Authorises the last workspace and the folder of every recent file.
void restore_grants(AppState& state, const std::optional<StartupSettings>& settings);

// Window `main` stays unmapped while the page loads, so that none of its loading frames is
// painted: the page maps it once its first screen is there (command `window_show`), and
// start-up maps it after this wait when the page has not yet: a slow start then shows its
// loading frames, as a window with nothing in it for longer would look like no start at all.
inline constexpr std::chrono::milliseconds kFirstScreenWait{3000};

// The setup hook, run once on the main thread after window `main` exists: colours it by
// `settings` (none: they could not be read) and maps it after kFirstScreenWait, starts
// "grant-restore", queues the command-line files (relative ones resolved against `cwd`) and
// clears the preview folder.
// Returns the thread "grant-restore" (not joinable when it ran inline); whoever owns `app`
// joins it before `app` ends.
std::thread app_setup(App& app, const std::optional<StartupSettings>& settings, const std::vector<std::string>& argv,
                      const std::string& cwd);

// Files or folders dropped on the window: a folder is authorised itself, a file by its folder.
void on_file_drop(AppState& state, const std::vector<std::string>& paths);

}  // namespace tovrin
