#pragma once
// Text treatment of the page's error log entries: length cuts on character boundaries, line
// breaks made harmless, and the home folder hidden.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// The longest prefix of at most `max_bytes` bytes that does not end inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

// CR becomes a space and LF the two characters "\n", so one field stays on one line. Every
// other control character (C0, DEL, C1) and every bidirectional mark, embedding, override or
// isolate is written as "\u{hex}": nothing from the page can drive a terminal or reorder
// what a reader sees.
std::string sanitize_log_text(std::string_view text);

// Each occurrence of `home` (ASCII letters matched without regard to case) that ends where a
// name ends ("/", the end of the text, or a character no name would continue with) becomes
// "~". No home, an empty one or "/" itself leaves the text unchanged.
std::string redact_home(std::string_view text, const std::optional<std::string>& home);

}  // namespace tovrin
