/*
 * Turns raw address text into a scheme, a serialised host and an optional port, or an error text.
 * parse_web_url cleans the input, cuts out the authority and splits it at the port colon.
 * parse_host sends bracketed text to the IPv6 parser and other text through percent-decoding,
 * ASCII conversion and the forbidden-character check. Only then is a host with a numeric last
 * label read as IPv4, because decoding and mapping can themselves produce digits and dots. User
 * information, path, query and fragment are dropped unchecked.
 */
#include "services/web/web_url.hpp"

#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <unicode/uidna.h>
#include <vector>

#include "lib/text/utf8.hpp"

namespace tovrin {
namespace {

// These texts reach the caller of parse_web_url unchanged, so rewording one changes the errors it
// sees.
constexpr const char* kEmptyHost = "empty host";
constexpr const char* kBadPort = "invalid port number";
constexpr const char* kBadIdn = "invalid international domain name";
constexpr const char* kBadDomainChar = "invalid domain character";
constexpr const char* kBadIpv4 = "invalid IPv4 address";
constexpr const char* kBadIpv6 = "invalid IPv6 address";

using Failure = std::unexpected<std::string>;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Valid only for characters that is_ascii_hex accepts. Setting bit 0x20 folds upper case into
// lower: 'F' becomes 'f', giving 5 + 10 = 15.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// There is always at least one part, so callers may use back() without a check; "a." gives "a" and
// an empty part. The views point into the argument's characters, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, octal with a leading 0, or hexadecimal with 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" leaves no digits here and counts as 0.
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (radix == 16 && is_ascii_hex(c)) digit = static_cast<unsigned>(hex_value(c));
    else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) digit = static_cast<unsigned>(c - '0');
    else return std::nullopt;
    value = value * radix + digit;
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // far beyond any valid part; no overflow
  }
  return value;
}

// Decides whether a host must be an IPv4 address, ignoring one trailing dot. Digits alone are
// enough even when the number is malformed: "a.09" gives true although 09 is bad octal, so
// parse_ipv4 rejects it instead of it passing as a name.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  bool digits = !last.empty();
  for (char c : last) digits = digits && is_ascii_digit(c);
  return digits || ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Failure(kBadIpv4);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> n = ipv4_number(part);
    if (!n) return Failure(kBadIpv4);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return Failure(kBadIpv4);
  // The last part fills all the bytes the earlier ones leave. With three parts the limit is 1 <<
  // 16, so 1.2.3 becomes 1.2.0.3. One to four parts keep the shift between 32 and 8.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return Failure(kBadIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

// Fills eight 16-bit pieces from left to right, with piece as the next index, moves what followed
// "::" to the end, and writes the result in brackets.
std::expected<std::string, std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Past the end this yields NUL, which matches none of the characters tested, so looking ahead
  // needs no bounds check.
  auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return Failure(kBadIpv6);
    p += 2;
    // "::" stands for at least one zero piece, which is skipped here; compress is the index just
    // after it.
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return Failure(kBadIpv6);
    if (in[p] == ':') {
      if (compress) return Failure(kBadIpv6);
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < in.size() && is_ascii_hex(in[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // The dotted tail fills two pieces, so it can start at index 6 at the latest.
      if (length == 0 || piece > 6) return Failure(kBadIpv6);
      // The digits just read as hexadecimal belong to the dotted tail and are read again as
      // decimal.
      p -= length;
      int seen = 0;
      while (p < in.size()) {
        if (seen > 0) {
          if (in[p] == '.' && seen < 4) ++p;
          else return Failure(kBadIpv6);
        }
        if (!is_ascii_digit(at(p))) return Failure(kBadIpv6);
        std::optional<unsigned> part;
        while (is_ascii_digit(at(p))) {
          unsigned digit = static_cast<unsigned>(in[p] - '0');
          // A part that is already 0 accepts no further digit, which rules out leading zeros such
          // as 01.
          if (!part) part = digit;
          else if (*part == 0) return Failure(kBadIpv6);
          else part = *part * 10 + digit;
          if (*part > 255) return Failure(kBadIpv6);
          ++p;
        }
        // Two decimal parts share one piece: 1.2 gives 1 * 0x100 + 2 = 0x102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return Failure(kBadIpv6);
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing colon is an error; "1::" passes because its second colon is still ahead.
      if (p >= in.size()) return Failure(kBadIpv6);
    } else if (p < in.size()) {
      return Failure(kBadIpv6);
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    // Moves the pieces read after "::" to the end, last one first, while zeros come back in
    // exchange. For ::1, piece is 2 and compress is 1, so one swap takes address[1] to address[7].
    for (std::size_t i = 7; i != 0 && swaps > 0; --i, --swaps) std::swap(address[i], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    return Failure(kBadIpv6);
  }

  // The first longest run of two or more zero pieces is written "::".
  std::optional<std::size_t> zeros_at;
  // Starting at 1 leaves a lone zero piece written as 0, and the strict comparison below keeps the
  // earlier of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      zeros_at = i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool skip_zeros = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (skip_zeros && address[i] == 0) continue;
    skip_zeros = false;
    if (zeros_at == i) {
      // An earlier piece has already written its trailing colon, so one more completes "::".
      out += i == 0 ? "::" : ":";
      skip_zeros = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A percent sign without two hex digits after it is copied as it stands; forbidden_domain_char
    // lists it.
    if (s[i] == '%' && i + 2 < s.size() && is_ascii_hex(s[i + 1]) && is_ascii_hex(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// UTS #46 ToASCII with the URL Standard's options: CheckBidi and CheckJoiners on,
// non-transitional, UseSTD3ASCIIRules, CheckHyphens and VerifyDnsLength off.
std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
  bool plain = true;
  for (char c : domain) plain = plain && static_cast<unsigned char>(c) < 0x80;
  if (plain) {
    std::string lower;
    for (char c : domain) lower += ascii_lower(c);
    bool punycode = false;
    for (std::string_view label : split_dots(lower)) punycode = punycode || label.starts_with("xn--");
    // Plain ASCII needs only lower-casing, but "xn--" labels still go to ICU to be checked.
    if (!punycode) return lower;
  }
  UErrorCode err = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                    UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                &err);
  if (U_FAILURE(err)) return Failure(kBadIdn);
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    // The first attempt may have recorded errors, so info starts afresh for the retry with the
    // length ICU asked for.
    info = UIDNA_INFO_INITIALIZER;
    out.assign(static_cast<std::size_t>(n), '\0');
    n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(), n, &info, &err);
  }
  uidna_close(idna);
  // ICU reports these hyphen and length errors whatever the options, so masking them is what turns
  // CheckHyphens and VerifyDnsLength off.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(err) || (info.errors & ~kIgnored) != 0) return Failure(kBadIdn);
  out.resize(static_cast<std::size_t>(n));
  if (out.empty()) return Failure(kBadIdn);
  return out;
}

// Applied to the converted name, so it also sees what percent-decoding produced: a%2Fb becomes a/b
// and is refused.
bool forbidden_domain_char(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7F) return true;
  for (char f : std::string_view("#%/:<>?@[\\]^|")) if (c == f) return true;
  return false;
}

std::expected<std::string, std::string> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return Failure(kBadIpv6);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  std::expected<std::string, std::string> ascii = domain_to_ascii(to_valid_utf8(percent_decode(input)));
  if (!ascii) return ascii;
  for (char c : *ascii)
    if (forbidden_domain_char(c)) return Failure(kBadDomainChar);
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace

std::expected<WebUrl, std::string> parse_web_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string in;
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') in += c;

  std::size_t p = 0;
  if (in.empty() || !is_ascii_alpha(in[0])) return Failure("relative URL without a base");
  std::string scheme;
  while (p < in.size() && (is_ascii_alpha(in[p]) || is_ascii_digit(in[p]) || in[p] == '+' || in[p] == '-' ||
                           in[p] == '.'))
    scheme += ascii_lower(in[p++]);
  if (p >= in.size() || in[p] != ':') return Failure("relative URL without a base");
  if (scheme != "http" && scheme != "https") return Failure("unsupported scheme");
  ++p;
  while (p < in.size() && (in[p] == '/' || in[p] == '\\')) ++p;

  auto ends_authority = [](char c) { return c == '/' || c == '\\' || c == '?' || c == '#'; };
  std::size_t end = p;
  while (end < in.size() && !ends_authority(in[end])) ++end;
  std::string_view authority = std::string_view(in).substr(p, end - p);
  // The last @ ends the user information; earlier ones are part of it.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  // The port begins at the first colon outside brackets.
  std::size_t colon = std::string_view::npos;
  // Colons inside brackets belong to an IPv6 address: [::1]:8080 splits at the colon after the
  // closing bracket.
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    else if (authority[i] == ']') in_brackets = false;
    else if (authority[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) return Failure(kEmptyHost);
  std::expected<std::string, std::string> host = parse_host(host_text);
  if (!host) return Failure(host.error());

  WebUrl url{scheme, *host, std::nullopt};
  if (colon != std::string_view::npos) {
    std::string_view port_text = authority.substr(colon + 1);
    std::uint32_t port = 0;
    for (char c : port_text) {
      if (!is_ascii_digit(c)) return Failure(kBadPort);
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      // Testing after each digit keeps port from overflowing on long input, while leading zeros
      // add nothing: 0080 is 80.
      if (port > 65535) return Failure(kBadPort);
    }
    std::uint32_t default_port = scheme == "http" ? 80 : 443;
    // A colon with nothing after it counts as no port, like the default port written out.
    if (!port_text.empty() && port != default_port) url.port = static_cast<std::uint16_t>(port);
  }
  return url;
}

}  // namespace tovrin
