/*
 * Sets up the shared state and its two pools, and picks between the host's folders and their
 * overrides.
 */
#include "lib/core/app.hpp"

namespace tovrin {

App::App(ShellPort& shell_, HostFolders folders_, std::size_t task_threads, std::size_t blocking_threads)
    : shell(shell_), folders(std::move(folders_)), tasks(task_threads), blocking(blocking_threads) {}

App::~App() = default;

std::optional<std::string> App::config_dir() const {
  if (!config_dir_override.empty()) return config_dir_override;
  return folders.config;
}

std::optional<std::string> App::search_cache_dir() const {
  // An override that is set but empty turns the cache off, whereas an empty config_dir_override
  // counts as no override.
  if (search_cache_override) {
    if (search_cache_override->empty()) return std::nullopt;
    return search_cache_override;
  }
  return folders.search_cache;
}

}  // namespace tovrin
