#include "services/logs/log_text.hpp"

namespace tovrin {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

}  // namespace

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the sequence that crosses the limit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;
  return text.substr(0, end);
}

std::string sanitize_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r')
      out += ' ';
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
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
