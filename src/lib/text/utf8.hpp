#pragma once
#include <string>
#include <string_view>

namespace tovrin {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD (file names are bytes; JSON strings must be UTF-8).
std::string to_valid_utf8(std::string_view bytes);

// File names and paths as they cross the bridge. On Linux a name is bytes; JSON carries UTF-8.
// The bridge form keeps every valid character except U+FFFD as it is, and writes each byte that
// is not part of a valid sequence, and each byte of a U+FFFD of the name itself, as U+FFFD
// followed by its two lowercase hexadecimal digits. A valid name without U+FFFD is unchanged,
// no two names share a form, and the page shows the form of an invalid byte as the replacement
// character it starts with. Every path the host answers is in this form, and every path it is
// given is read back from it; a U+FFFD not followed by two such digits is taken as itself.
std::string to_bridge_name(std::string_view bytes);
std::string from_bridge_name(std::string_view text);

}  // namespace tovrin
