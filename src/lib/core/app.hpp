#pragma once
// What every command can reach: the shared state, the shell and the two pools.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "lib/core/shell_port.hpp"
#include "lib/core/state.hpp"
#include "lib/threads/worker_pool.hpp"

namespace tovrin {

// The machine's folders the host keeps its files in, found by whoever starts the host (none
// when they cannot be had). A host given none keeps no settings, session or search cache.
struct HostFolders {
  std::optional<std::string> config;        // the per-user configuration folder
  std::optional<std::string> search_cache;  // the search-text cache
  std::optional<std::string> diagram_cache; // drawn diagrams
};

struct App {
  App(ShellPort& shell, HostFolders folders = {}, std::size_t task_threads = 4, std::size_t blocking_threads = 16);
  ~App();

  // The per-user configuration folder (the override when set); none when it cannot be had.
  std::optional<std::string> config_dir() const;
  // The folder of the search-text cache (the override when set; an empty override: none).
  std::optional<std::string> search_cache_dir() const;

  AppState state;
  ShellPort& shell;
  HostFolders folders;
  std::string config_dir_override;  // empty: folders.config
  std::optional<std::string> search_cache_override;
  WorkerPool tasks;
  WorkerPool blocking;
  std::atomic<std::uint64_t> next_task_id{1};
};

}  // namespace tovrin
