#pragma once
// A strict reader for the application's own JSON files: a byte-order mark, a key given twice
// in one object, text after the value and nesting deeper than 128 levels are all refused.
#include <expected>
#include <string>
#include <string_view>

#include "lib/json/json.hpp"

namespace tovrin {

std::expected<Json, std::string> parse_strict_json(std::string_view text);

}  // namespace tovrin
