/*
 * Prepares text for log output with three independent functions that keep no state between calls.
 * Sanitizing decodes the input one UTF-8 sequence at a time and rewrites line breaks and the code
 * points picked by a fixed set of ranges. Redaction compares raw bytes at each position, and
 * cutting only looks at bytes around the limit.
 */
#include "services/logs/log_text.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

namespace tovrin {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Needs at <= text.size(), since the subtraction is unsigned and would wrap otherwise; redact_home
// only calls it with at inside the text.
bool same_ascii_fold(std::string_view text, std::size_t at, std::string_view needle) {
  if (text.size() - at < needle.size()) return false;
  for (std::size_t i = 0; i < needle.size(); i++)
    if (ascii_lower(text[at + i]) != ascii_lower(needle[i])) return false;
  return true;
}

// Letters, digits, ".", "-", "_" and any non-ASCII byte continue a name: /home/me must not
// match inside /home/meg or /home/me.old.
bool continues_name(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// The code point of the well-formed UTF-8 sequence at `at` and its length; none for a byte
// that starts no such sequence.
std::optional<std::pair<char32_t, std::size_t>> code_point_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // The shift leaves the payload bits of the lead byte: for a length of 3, 0x7F >> 3 is 0x0F, so
  // 0xE2 gives 0x2.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  return std::pair{cp, length};
}

bool escaped_in_log(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte dropped. Cutting a two-byte character at 1 finds a continuation
  // byte there, steps back to 0 and returns an empty view.
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the sequence that crosses the limit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;
  return text.substr(0, end);
}

std::string sanitize_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out += c == '\r' ? " " : "\\n";
      ++i;
      continue;
    }
    auto cp = code_point_at(text, i);
    // A byte that starts no sequence is copied alone, so the loop still advances and decoding
    // resumes at the next byte.
    std::size_t length = cp ? cp->second : 1;
    if (cp && escaped_in_log(cp->first))
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp->first));
    else
      out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string redact_home(std::string_view text, const std::optional<std::string>& home) {
  if (!home) return std::string(text);
  std::string_view needle = *home;
  while (needle.size() > 1 && needle.back() == '/') needle.remove_suffix(1);
  if (needle.empty() || needle == "/") return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (same_ascii_fold(text, i, needle)) {
      std::size_t after = i + needle.size();
      // With the home "/home/me/", the needle is "/home/me": "/home/me/x" becomes "~/x", while
      // "/home/meg" is copied byte by byte.
      if (after == text.size() || !continues_name(text[after])) {
        out += '~';
        i = after;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace tovrin
