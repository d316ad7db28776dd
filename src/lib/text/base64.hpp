#pragma once
// Strict Base64 (RFC 4648 standard alphabet, canonical "=" padding): anything else is refused
// with a description of the first fault. GLib's decoder skips what it does not know, so the
// text is checked here and decoded there.
#include <expected>
#include <string>
#include <string_view>

namespace tovrin {

// Decoded bytes, or a text such as "Invalid symbol 10, offset 4." naming the fault.
std::expected<std::string, std::string> base64_decode_strict(std::string_view text);

}  // namespace tovrin
