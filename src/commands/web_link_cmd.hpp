#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/command_entry.hpp"

namespace tovrin {

// The label of a web window: "web-{now}-{host}" with every "." and ":" of the host made "-".
std::string web_window_label(std::int64_t now_ms, std::string_view host);

// open_url and open_web_window.
std::vector<CommandEntry> web_link_commands();

}  // namespace tovrin
