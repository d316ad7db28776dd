#pragma once
#include <string>
#include <string_view>

namespace tovrin {

// The text quoted as a debug string: double quotes, escapes for quotes, backslashes and
// control characters.
std::string quote_debug(std::string_view text);

}  // namespace tovrin
