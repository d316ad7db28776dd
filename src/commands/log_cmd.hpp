#pragma once
// log_renderer_error: the page's own errors appended to logs/renderer.log in the configuration
// folder, with one previous generation (renderer.1.log) kept.
#include <cstdint>
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// Above this size the log becomes the previous generation before the next entry.
inline constexpr std::uint64_t kRendererLogLimit = 1024 * 1024;

std::vector<CommandEntry> log_commands();

}  // namespace tovrin
