#pragma once
// JSON text of the bridge, where large strings dominate: the same results as Json::parse
// and Json::dump, several times faster on big payloads.
#include <string>
#include <string_view>

#include "lib/json/json.hpp"

namespace tovrin {

// As Json::parse(text, nullptr, false): a discarded value when the text is not JSON, and also
// when an object gives a key twice (the page's JSON.stringify never does; a hand-made text that
// does is refused rather than read with one of its values silently dropped). Objects are built
// in time linear in their number of keys.
Json parse_json_text(std::string_view text);

// As value.dump(-1, ' ', false, Json::error_handler_t::replace): compact, UTF-8 kept,
// invalid UTF-8 replaced by U+FFFD.
std::string json_text(const Json& value);
// The same text appended to `out`.
void append_json_text(std::string& out, const Json& value);
// `text` written as a JSON string, appended to `out`.
void append_json_string(std::string& out, std::string_view text);

// A value that stands for JSON text written beforehand (a large reply built straight into
// one buffer): json_text and append_json_text write it as it is.
Json raw_json(std::string text);
bool is_raw_json(const Json& value);

}  // namespace tovrin
