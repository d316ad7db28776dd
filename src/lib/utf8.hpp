#pragma once
#include <string>
#include <string_view>

namespace tovrin {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD (file names are bytes; JSON strings must be UTF-8).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tovrin
