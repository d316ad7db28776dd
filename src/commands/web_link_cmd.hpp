#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/dispatch.hpp"

namespace tovrin {

// The label of a web window: "web-{now}-{host}" with every "." and ":" of the host made "-".
std::string web_window_label(std::int64_t now_ms, std::string_view host);

// open_url and open_web_window.
void register_web_link_commands(CommandTable& table);

}  // namespace tovrin
