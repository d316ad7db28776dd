#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "lib/paths/allowed_path.hpp"
#include "lib/threads/guarded.hpp"

namespace tovrin {

// File paths waiting for the page, exactly as they arrived.
struct PendingOpen {
  std::vector<std::string> paths;
  bool ui_ready = false;  // set once the page has taken its start-up paths; never cleared
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The running cache-warming walk: its root and its stop flag.
struct WarmWalk {
  std::string root;
  CancelFlag stop;
};

// The host's shared state. Each part has its own lock; no operation holds two at once.
struct AppState {
  Guarded<PendingOpen> pending_open;
  Guarded<std::vector<KeptRoot>> allowed_roots;  // canonical folders kept open, never nested
  Guarded<CancelFlag> search_cancel;
  Guarded<WarmWalk> warm_walk;
};

}  // namespace tovrin
