/*
 * Walks the text byte by byte, so multi-byte UTF-8 passes through unchanged and its validity is
 * not checked; an empty text gives just the two quotes.
 */
#include "lib/text/quote_debug.hpp"

#include <fmt/format.h>

namespace tovrin {

std::string quote_debug(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace tovrin
