/*
 * Checks and rewrites text one UTF-8 sequence at a time. valid_sequence is the single judge: the
 * check, the lossy rewrite and the bridge form step by the length it returns and treat 0 as a bad
 * byte. from_bridge_name validates nothing; it only undoes the escapes that append_escaped writes.
 */
#include "lib/text/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace tovrin {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is invalid.
size_t valid_sequence(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  std::uint32_t cp;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return 0;
  // Must come before the loop, which reads up to s[i + n - 1].
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 gives cp 0 and ED A0 80
  // gives 0xD800.
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = valid_sequence(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    size_t n = valid_sequence(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so E2 82 41 gives two replacements and then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kHex[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void append_escaped(std::string& out, unsigned char byte) {
  out += kReplacement;
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

std::string to_bridge_name(std::string_view bytes) {
  // A valid name that holds U+FFFD still needs escaping, or it could be read back as an escape.
  if (is_valid_utf8(bytes) && bytes.find(kReplacement) == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (size_t i = 0; i < bytes.size();) {
    size_t n = valid_sequence(bytes, i);
    if (n == 0 || bytes.substr(i, n) == kReplacement) {
      // n is 0 for an invalid byte and 3 for a U+FFFD, so this writes one escape or three; byte FF
      // becomes U+FFFD and "ff".
      for (size_t k = 0; k < std::max<size_t>(n, 1); ++k) append_escaped(out, static_cast<unsigned char>(bytes[i + k]));
      i += std::max<size_t>(n, 1);
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string from_bridge_name(std::string_view text) {
  if (text.find(kReplacement) == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, 3) == kReplacement && i + 5 <= text.size()) {
      int hi = hex_value(text[i + 3]), lo = hex_value(text[i + 4]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 5;
        continue;
      }
    }
    // A marker without two digits is copied unchanged, one byte per turn.
    out += text[i++];
  }
  return out;
}

}  // namespace tovrin
