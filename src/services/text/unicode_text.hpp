#pragma once
// Unicode case and white space for names and labels (UTF-8 in, UTF-8 out).
#include <string>
#include <string_view>

namespace tovrin {

// Full Unicode lower-casing, independent of the locale.
std::string to_lower_full(std::string_view text);

// The text without leading and trailing characters of the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);

}  // namespace tovrin
